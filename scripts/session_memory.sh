#!/usr/bin/env bash
# A player's session's memory against the window floor, in one run: the release game plays itself
# (--autoplay) in a 1280 x 720 window for SECONDS (default 300) with the highscore service on
# loopback, so every death uploads; its resident memory is read every 30 s. Then the floor program
# draws into a window of the same display, and the table gives the session over the floor (the
# goal: at most +40 MB, and flat). The last lines name where the session's memory is: its anonymous
# part and the libraries holding the most resident pages.
#   scripts/session_memory.sh [SECONDS]
# XDG_CACHE_HOME is kept (a warm start is a player's usual one); set it to an empty folder for a
# first start's figure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
[[ "$seconds" =~ ^[0-9]+$ ]] && ((seconds >= 30)) || { echo "usage: $0 [SECONDS >= 30]" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
game=build/release/velmora
floor=build/release/bench/bench_render_floor
server=build/release/server/velmora-highscore
for f in "$game" "$floor" "$server"; do
  [ -x "$f" ] || { echo "missing $f: build the release with its benchmarks (make release)" >&2; exit 2; }
done
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/highscore"
"$server" --data-dir "$scratch/highscore" --bind 127.0.0.1 --port 0 >"$scratch/service.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q '^listening ' "$scratch/service.out" && break
  sleep 0.05
done
address=$(sed -n 's/^listening \([0-9.]*:[0-9]*\).*/\1/p' "$scratch/service.out" | head -n 1)
[ -n "$address" ] || { echo "the highscore service did not start" >&2; exit 1; }

# Resident megabytes of a process (0 once it has ended).
resident() { awk '/^Rss:/ { printf "%d", $2 / 1024 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" VELMORA_HIGHSCORE_URL="http://$address" \
  VELMORA_PRIVACY_URL="http://$address" "$game" --autoplay >"$scratch/game.log" 2>&1 &
game_pid=$!
pids+=("$game_pid")
series=()
for ((t = 30; t <= seconds; t += 30)); do
  sleep 30
  kill -0 "$game_pid" 2>/dev/null || { echo "the game ended early:" >&2; tail -n 5 "$scratch/game.log" >&2; exit 1; }
  series+=("$(resident "$game_pid")")
done
# Where the memory is, read before the game is stopped.
breakdown="$(awk '
  /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; sub(".*/", "", name) }
  /^Rss:/ { rss[name] += $2 }
  /^Anonymous:/ { anon += $2 }
  END {
    printf "anonymous %.1f MB; most resident files:", anon / 1024
    n = 0
    for (k in rss) if (k !~ /^\[/) { names[++n] = k }
    for (i = 1; i <= n; ++i) for (j = i; j > 1 && rss[names[j - 1]] < rss[names[j]]; --j) {
      t = names[j]; names[j] = names[j - 1]; names[j - 1] = t
    }
    for (i = 1; i <= n && i <= 8; ++i) printf " %s %.1f", names[i], rss[names[i]] / 1024
    print ""
  }' "/proc/$game_pid/smaps")"
uploads=$(cat "$scratch/state/velmora/velmora.log"* 2>/dev/null | grep -c 'Form upload complete!' || true)
kill "$game_pid" 2>/dev/null || true

floor_mb=$("$floor" --table --benchmark_filter='FloorFrameWindow' 2>/dev/null |
  awk '$1 ~ /:rss$/ { print $2 }')
[ -n "$floor_mb" ] || { echo "the floor program gave no figure" >&2; exit 1; }

last="${series[${#series[@]} - 1]}"
first="${series[0]}"
printf 'session every 30 s (MB):%s\n' "$(printf ' %s' "${series[@]}")"
printf 'window floor: %s MB; session over it: %+d MB at the end (goal <= +40), %+d MB since the first reading (goal: flat)\n' \
  "$floor_mb" "$((last - ${floor_mb%.*}))" "$((last - first))"
echo "$breakdown"
echo "scores uploaded: $uploads; load: $(cut -d' ' -f1-3 /proc/loadavg)"
