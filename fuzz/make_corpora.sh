#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets from the shipped data and a run tree's generated media.
# Usage: make_corpora.sh <source dir> <run tree> <seed tool> <corpus dir>
set -euo pipefail
src=$1 run=$2 seeds=$3 out=$4
rm -rf "$out"
for t in image sound parser level highscore_answer highscore_file scores_request recording; do mkdir -p "$out/$t"; done

# Pictures and short sounds as the game ships them (long music tracks would only slow the runs).
find "$run/gfx" -type f \( -name '*.png' -o -name '*.jpg' \) -size -200k | while read -r f; do
  cp "$f" "$out/image/$(echo "${f#"$run"/}" | tr '/' '_')"
done
find "$run/sfx" -type f -size -100k | while read -r f; do cp "$f" "$out/sound/$(basename "$f")"; done

# Every data file, and every level folder as one input: config, waves, airplanes, bombs.
find "$src/data" -type f -name '*.txt' | while read -r f; do
  cp "$f" "$out/parser/$(echo "${f#"$src"/}" | tr '/' '_')"
done
for d in "$src"/data/*/; do
  name=$(basename "$d")
  [ -f "$d/levels.txt" ] || continue
  {
    cat "$d/config.txt"; printf '\n~~~~\n'
    cat "$d/levels.txt"; printf '\n~~~~\n'
    cat "$d/airplanes.txt"; printf '\n~~~~\n'
    cat "$d/bombs.txt"
  } > "$out/level/$name"
done

# Local tables as the game writes them.
printf '[0]\r\nNick:Ace\r\nTime:61000\r\nScore:500\r\nMap:fz\r\nDate:1700000000\r\nVersion:1.36\r\nChecksum:42\r\n[1]\r\nNick:a:b\r\nTime:62000\r\nScore:$1F\r\nMap:fz\r\n' \
  > "$out/highscore_file/two"
printf '[0]\nTime:-5\n[0]\nTime:%%101\n[x]\n[]\nNick:[x]\n' > "$out/highscore_file/odd"

# Recorded games the tests keep.
cp "$src"/tests/data/recordings/*.rec "$out/recording/" 2>/dev/null || true

"$seeds" "$out/scores_request" "$out/highscore_answer"
