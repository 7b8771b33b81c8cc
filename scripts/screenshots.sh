#!/usr/bin/env bash
# Makes the pictures in docs/screenshots/ with the release build, headless and offscreen (no
# display, no sound card needed): the title menu, a run, the jump bar charging, a death zoom, the
# world menu and the character menu. The menus, the charge and the death are reached by replaying
# the recorded input in docs/screenshots/replays/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${VELMORA_BIN:-build/release/velmora}
out=${SCREENSHOTS_OUT:-docs/screenshots}
replays=docs/screenshots/replays
mkdir -p "$out"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
shot() {  # name, then velmora flags
  local name=$1
  shift
  rm -rf "$data/d"
  "$bin" --headless --data-dir "$data/d" --screenshot "$out/$name.png" "$@" >/dev/null 2>&1
  echo "screenshots: $out/$name.png"
}
shot title_menu --frames 150
shot run --autoplay --seed 5 --frames 2000
shot jump_bar --replay "$replays/jump_bar.jsonl" --frames 1360
shot death_zoom --replay "$replays/death_zoom.jsonl" --frames 320
shot world_menu --replay "$replays/world_menu.jsonl" --frames 300
shot character_menu --replay "$replays/character_menu.jsonl" --frames 200
