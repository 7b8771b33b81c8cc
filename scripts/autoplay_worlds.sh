#!/bin/sh
# Plays the built-in player headless on each of the five worlds and prints one report line per
# world: runs, deaths, retries, deaths above the field's top and deaths within 2 s of a retry.
#   scripts/autoplay_worlds.sh [VELMORA_BINARY] [FRAMES] [SEED]
# Defaults: build/release/velmora, 36000 frames (10 minutes at 60 Hz), seed 1.
set -eu
bin=${1:-build/release/velmora}
frames=${2:-36000}
seed=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# index|name|nickname|gravity, as the world menu stores them.
worlds='100|Marathon|marathon|-9.8
200|To the moon and back|moon|-3.2
300|Urban city|default|-9.8
400|Candyland|candy|-9.8
500|Urban city night|urbannight|-9.8'
echo "$worlds" | while IFS='|' read -r index name nick gravity; do
  dir="$work/$index"
  "$bin" --headless --frames 2 --data-dir "$dir" >/dev/null 2>&1
  sqlite3 "$dir/settings.db" \
    "UPDATE settings SET value = $index WHERE key = 'World.index';
     UPDATE settings SET value = '$name' WHERE key = 'World.name';
     UPDATE settings SET value = '$nick' WHERE key = 'World.nickname';
     UPDATE settings SET value = $gravity WHERE key = 'World.gravity';"
  "$bin" --headless --autoplay --frames "$frames" --seed "$seed" --data-dir "$dir" \
    --report "$dir/report.json" >/dev/null 2>&1
  printf '%s: %s\n' "$name" "$(cat "$dir/report.json")"
done
