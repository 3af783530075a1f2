#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree: the file list against
# installed_files.txt, the desktop entry, AppStream file, manual pages and systemd unit with their
# validators, and the installed game run with its player's files under a temporary XDG_DATA_HOME.
# install_test.sh BUILD_DIR SOURCE_DIR PREFIX SYSCONFDIR GAMEDATADIR GAMESDIR
set -euo pipefail
build=$1 src=$2 prefix=$3 sysconfdir=$4 gamedata=$5 gamesdir=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/pellaron-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# ---- The file list: fixed files from the expected list; the shipped data and media against the sources
# and the generator's own list, so a picture added to the game needs no edit here.
list_tree() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }
rel() { local p=${1#/}; echo "${p%/}"; }
list_tree "$root" |
  sed -e "s#^\($(rel "$gamedata")/\(data\|gfx\|sfx\)\)/.*#\1/...#" \
      -e "s#^$(rel "$sysconfdir")/#<sysconfdir>/#" -e "s#^$(rel "$prefix")/#<prefix>/#" |
  LC_ALL=C sort -u > "$work/installed.txt"
grep -v '^#' "$src/tests/install/installed_files.txt" | LC_ALL=C sort -u > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || fail "the installed files differ from tests/install/installed_files.txt"

shipped=$root$gamedata
diff <(list_tree "$src/data") <(list_tree "$shipped/data") || fail "installed data/ differs from the sources' data/"
cmp -s <(cd "$src/data" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2) \
       <(cd "$shipped/data" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2) || fail "installed data files differ in content"
diff <(grep -E '/game/(gfx|sfx)/' "$build/media_files.txt" | sed 's#.*/game/##' | LC_ALL=C sort) \
     <(cd "$shipped" && find gfx sfx -type f | LC_ALL=C sort) || fail "installed gfx/ and sfx/ differ from what the media generator made"

# ---- Validators.
share=$root$prefix/share
desktop-file-validate "$share/applications/pellaron.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$share/metainfo/io.github.pellaron.Pellaron.metainfo.xml" || fail "appstreamcli validate"
for page in "$share/man/man6/pellaron.6.gz" "$share/man/man8/pellaron-scores.8.gz"; do
  out=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint $page: $out"
  [ -z "$out" ] || fail "mandoc -T lint $page: $out"
  lexgrog "$page" | grep -q ' - ' || fail "lexgrog finds no NAME line in $page"
  MANWIDTH=80 man -l "$page" 2>&1 | grep -q '^SYNOPSIS' || fail "man -l $page shows no SYNOPSIS"
done
for size in 16 32 48 64 128 256 512; do
  file "$share/icons/hicolor/${size}x${size}/apps/pellaron.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}px icon is no ${size}x${size} PNG"
done
file "$share/icons/hicolor/scalable/apps/pellaron.svg" | grep -q 'SVG' || fail "the scalable icon is no SVG"
# The unit as installed, its programs looked up in the temporary tree.
unit=$work/pellaron-scores.service
sed -e "s#^ExecStart=#ExecStart=$root#" -e "s#^EnvironmentFile=#EnvironmentFile=$root#" \
  "$root/$(rel "$prefix")/lib/systemd/system/pellaron-scores.service" > "$unit"
out=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"
grep -q '^PELLARON_SCORES_GAME=' "$root$sysconfdir/default/pellaron-scores" || fail "the options file names no game folder"

# ---- The installed game, started as a player would, leaves the installed tree as it was.
snapshot() { (cd "$root" && find . -printf '%P %y %s %m %T@\n' | LC_ALL=C sort); }
snapshot > "$work/before.txt"
export XDG_DATA_HOME=$work/xdg HOME=$work/home SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
mkdir -p "$HOME"
game=$root$gamesdir/pellaron
player=$XDG_DATA_HOME/pellaron
real_shipped=$(realpath "$shipped")

paths=$("$game" --paths)
[ "$paths" = "mode: installed
program: $(realpath "$root$gamesdir")
shipped: $real_shipped
player: $player" ] || fail "--paths says: $paths"
[ ! -e "$player" ] || fail "--paths made the player's folder"

"$game" --check-level first_flight > "$work/check.txt" 2> "$work/check.err" || fail "--check-level first_flight: $(cat "$work/check.txt" "$work/check.err")"
grep -q "installed: shipped files from $real_shipped, the player's files in $player" "$work/check.err" ||
  fail "start-up says: $(cat "$work/check.err")"
for f in settings.txt profile.txt; do
  cmp -s "$shipped/data/$f" "$player/data/$f" || fail "data/$f was not made from the shipped default on the first start"
done

# A level folder of the player's own is found beside the shipped ones; one of a shipped name wins.
cp -r "$shipped/data/first_flight" "$player/data/my_flight"
"$game" --check-level my_flight > "$work/check.txt" 2>&1 || fail "--check-level my_flight: $(cat "$work/check.txt")"
grep -q '^my_flight: OK$' "$work/check.txt" || fail "--check-level my_flight says: $(cat "$work/check.txt")"
cp -r "$shipped/data/dust_road" "$player/data/dust_road"
echo "NOT_A_KEY: 1" >> "$player/data/dust_road/config.txt"
if "$game" --check-level dust_road > "$work/check.txt" 2>&1; then fail "the player's broken copy of dust_road was not the one checked"; fi
grep -q 'NOT_A_KEY' "$work/check.txt" || fail "--check-level dust_road says: $(cat "$work/check.txt")"
rm -r "$player/data/dust_road"

# The player's level is played: the game runs its first wave until stopped, saving to the player's folder.
"$game" --level my_flight > "$work/play.txt" 2>&1 &
pid=$!
sleep "${PELLARON_INSTALL_PLAY_SECONDS:-8}"
kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; fail "the game ended at once: $(cat "$work/play.txt")"; }
# A second copy on the same player's files says so and ends, before it has written anything.
status=0
timeout 20 "$game" > "$work/second.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a second copy ended with status $status: $(cat "$work/second.txt")"
grep -q 'in use by another running copy' "$work/second.txt" || fail "a second copy says: $(cat "$work/second.txt")"
# SIGTERM quits as the close button does: promptly, with status 0, and no save left half-written.
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  wait "$pid" || true
  fail "the game did not end within 10 s of SIGTERM"
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the game ended with status $status on SIGTERM: $(cat "$work/play.txt")"
grep -q 'installed:' "$work/play.txt" || fail "the game did not start installed: $(cat "$work/play.txt")"
leftover=$(find "$player" -name '*.tmp*')
[ -z "$leftover" ] || fail "a save was left half-written: $leftover"
grep -qi '^FULLSCREEN:' "$player/data/settings.txt" || fail "the settings lost their content: $(cat "$player/data/settings.txt")"

snapshot > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "running the installed game changed the installed tree"

# Without a display the game says so in one line and ends with status 1, instead of running unseen.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" > "$work/nodisplay.out" 2> "$work/nodisplay.err" ||
  status=$?
[ "$status" -eq 1 ] || fail "without a display the game ended with status $status"
[ "$(wc -l < "$work/nodisplay.err")" -eq 1 ] && grep -q 'no display' "$work/nodisplay.err" ||
  fail "without a display the game says: $(cat "$work/nodisplay.err")"

# The build's own run tree stays portable.
"$build/game/pellaron" --paths | grep -qx 'mode: portable' || fail "the build tree's game is not portable"
echo "install test passed"
