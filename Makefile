# Two commands: `make play` builds and starts the game, `make check` builds and runs every test;
# `make server` builds and starts the highscore service on 127.0.0.1:8080 for the maps of build/game.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: play check build configure bench deps clean server fuzz install package

# Every package any target needs; play and server ask only for their own (tools/install-deps.sh groups).
deps:
	@bash tools/install-deps.sh all

configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_TESTS=ON -DPELLARON_SERVICE=ON

# Playing needs only the game, its media and data: no tests, no benchmarks, no service, nor their packages.
play:
	@bash tools/install-deps.sh play
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_TESTS=OFF -DPELLARON_SERVICE=OFF
	cmake --build build -j $(JOBS) --target pellaron
	cd build/game && ./pellaron

# The highscore service with its table in build/scores.db, serving the maps of the game's run tree.
server:
	@bash tools/install-deps.sh server
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_TESTS=OFF -DPELLARON_SERVICE=ON
	cmake --build build -j $(JOBS) --target pellaron-scores rundata media
	./build/pellaron-scores --port 8080 --db sqlite:build/scores.db --game build/game

build: configure
	cmake --build build -j $(JOBS)

# Warnings are errors here. The optimised build is compiled too (its tests are not run): the optimiser
# warns about things a debug build never looks at.
check: deps
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DPELLARON_SANITIZE=ON -DPELLARON_WERROR=ON
	cmake --build build-check -j $(JOBS)
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPELLARON_WERROR=ON
	cmake --build build-release -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

bench: build
	./build/pellaron_bench

clean:
	rm -rf build build-check build-release build-install build-package

# The libFuzzer targets in a clang build of their own, each run for FUZZ_SECONDS on a corpus grown from
# the shipped data and media; crashing inputs land in build-fuzz/fuzz/findings/.
FUZZ_SECONDS ?= 60
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm),/dev/shm,/tmp)
FUZZ_TARGETS ?= image sound parser level highscore_answer highscore_file scores_request recording
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_FUZZ=ON -DPELLARON_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	mkdir -p build-fuzz/fuzz/findings
	@# Absolute paths: every target works in a temporary folder of its own.
	set -e; f=$(CURDIR)/build-fuzz/fuzz; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $$f/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(FUZZ_TMPDIR) $$f/fuzz_$$t $$f/corpus/$$t $$f/seeds/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$$f/findings/$$t- ; \
	done

# Installs the game, pellaron-scores and their files under PREFIX (default /usr/local), below DESTDIR when
# given (make install PREFIX=/usr DESTDIR=/tmp/stage), from a release build of its own.
PREFIX ?= /usr/local
# What the installation holds; the tools and tests are not built for it.
INSTALLED_TARGETS = pellaron pellaron-scores media manpages
install: deps
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build build-install -j $(JOBS) --target $(INSTALLED_TARGETS)
	DESTDIR=$(DESTDIR) cmake --install build-install

# The Debian package pellaron_VERSION_ARCH.deb in build-package/ (installs under /usr; apt install ./FILE),
# built with Debian's hardening flags at -O2, as a Debian package is (its binaries are stripped).
package: deps
	DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build build-package -j $(JOBS) --target $(INSTALLED_TARGETS)
	cd build-package && cpack -G DEB
