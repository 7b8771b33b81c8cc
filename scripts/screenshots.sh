#!/usr/bin/env bash
# Makes the pictures in docs/screenshots/ with the release build, headless and offscreen (no
# display, no sound card needed): the title menu, a run, the jump bar charging, a death zoom, the
# world menu, the character menu, the pause overlay and its options, the top list on the
# game-over screen (against the project's own highscore service, server/, with a few scores
# posted to it first) and the name panel saying a name is taken. The screens are reached by
# replaying the recorded input in docs/screenshots/replays/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${VELMORA_BIN:-build/release/velmora}
server=${VELMORA_HIGHSCORE_BIN:-build/release/server/velmora-highscore}
out=${SCREENSHOTS_OUT:-docs/screenshots}
replays=docs/screenshots/replays
mkdir -p "$out"
data=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
shot() {  # name, then velmora flags
  local name=$1
  shift
  rm -rf "$data/d"
  "$bin" --headless --data-dir "$data/d" --screenshot "$out/$name.png" "$@" >/dev/null 2>&1
  echo "screenshots: $out/$name.png"
}
shot title_menu --frames 150
shot run --autoplay --seed 5 --frames 2000
shot jump_bar --replay "$replays/jump_bar.jsonl"
shot death_zoom --replay "$replays/death_zoom.jsonl" --frames 306
shot world_menu --replay "$replays/world_menu.jsonl" --frames 300
shot character_menu --replay "$replays/character_menu.jsonl" --frames 200
shot pause_overlay --replay "$replays/pause_overlay.jsonl" --frames 240
shot options --replay "$replays/options.jsonl" --frames 260

# The highscore service on loopback, with an embedded store holding a few players' scores in the
# first world (index 300).
"$server" --data-dir "$data/service" --bind 127.0.0.1 --port 0 --no-access-log >"$data/listening" \
  2>"$data/service.log" &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening ' "$data/listening" && break
  sleep 0.05
done
address=http://$(sed -n 's/^listening \([0-9.]*:[0-9]*\).*/\1/p' "$data/listening" | head -n 1)
n=0
for entry in "Ann 48" "Mika 41" "Oskari 37" "Lumi 30" "Ruby 26" "Theo 21" "Ines 17" "Kai 12" \
  "Vera 9" "Bo 7" "Pip 5"; do
  n=$((n + 1))
  name=${entry% *}
  score=${entry#* }
  hash=$(printf 'player%d' "$n" | md5sum | cut -c1-32)
  curl -s -o /dev/null --data "name=$name&world=300&hash=$hash&hash2=$(printf '%s_1' "$score" |
    md5sum | cut -c1-32)&score=$score&try=1" "$address/vantor/highscore/index.php"
done
shot leaderboard --replay "$replays/leaderboard.jsonl" --frames 900 --highscore-url "$address"
shot name_panel_taken --replay "$replays/name_panel_taken.jsonl" --frames 990 \
  --highscore-url "$address"
