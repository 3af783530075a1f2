# Two commands: `make play` builds and starts the game, `make check` builds and runs every test;
# `make server` builds and starts the highscore service on 127.0.0.1:8080 for the maps of build/game.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: play check build configure bench deps clean server

deps:
	@bash tools/install-deps.sh

configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Playing needs only the game, its media and data: no tests, no benchmarks.
play: configure
	cmake --build build -j $(JOBS) --target pellaron
	cd build/game && ./pellaron

# The highscore service with its table in build/scores.db, serving the maps of the game's run tree.
server: configure
	cmake --build build -j $(JOBS) --target pellaron-scores rundata media
	./build/pellaron-scores --port 8080 --db sqlite:build/scores.db --game build/game

build: configure
	cmake --build build -j $(JOBS)

check: deps
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DPELLARON_SANITIZE=ON
	cmake --build build-check -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

bench: build
	./build/pellaron_bench

clean:
	rm -rf build build-check
