#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed. Usage: install-deps.sh [play|server|all]
#   play    building the game and its media, to play it (make play)
#   server  play, and the highscore service pellaron-scores (make server)
#   all     everything: the tests, benchmarks, fuzzing, install checks and packaging as well (the default)
set -euo pipefail
GROUP="${1:-all}"
PLAY=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libcairo2-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev fonts-dejavu-core
  espeak-ng                                                 # the media generator's announcer voice
  libcli11-dev
)
SERVER=(
  libboost-dev libsqlite3-dev libpq-dev nlohmann-json3-dev   # the service (Boost.Asio/Beast for HTTP)
)
CHECK=(
  clang libclang-rt-14-dev                                  # make fuzz
  libgl1-mesa-dri libegl1 libegl-mesa0                      # the backend comparison's OpenGL without a display
  libgtest-dev libbenchmark-dev
  libcpp-httplib-dev                                        # the service tests' HTTP client
  postgresql                                                # the service's tests on a throw-away cluster
  desktop-file-utils appstream mandoc man-db file systemd dpkg-dev   # the install test's validators, make package
)
case "$GROUP" in
  play) PACKAGES=("${PLAY[@]}") ;;
  server) PACKAGES=("${PLAY[@]}" "${SERVER[@]}") ;;
  all) PACKAGES=("${PLAY[@]}" "${SERVER[@]}" "${CHECK[@]}") ;;
  *)
    echo "install-deps.sh: unknown group \"$GROUP\" (play, server or all)" >&2
    exit 2
    ;;
esac
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
