#!/usr/bin/env bash
# Runs every benchmark program of the release build and prints one table of figures: name,
# median, p90, unit and the goal. What the programs log goes to build/release/bench/<name>.log.
# Extra arguments go to every program (for example --benchmark_filter=Simulation).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions="${VELMORA_BENCH_REPETITIONS:-5}"
printf '%-44s %10s %10s  %-8s %s\n' "figure" "median" "p90" "unit" "goal"
status=0
table="$(mktemp)"
trap 'rm -f "$table"' EXIT
for b in build/release/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name="$(basename "$b")"
  echo "== ${name#bench_}"
  # The window variant of the render benchmark needs a display: a virtual one when there is none.
  run=("$b")
  if [ "$name" = bench_render_frame ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1280x720x24" "$b")
  fi
  if ! "${run[@]}" --table --benchmark_repetitions="$repetitions" "$@" \
      2>"build/release/bench/$name.log" | tee -a "$table"; then
    echo "   failed: see build/release/bench/$name.log"
    status=1
  fi
done
# The drawing figures as ratios to the floor program measured in this same run.
awk '
  $1 == "BM_FloorFrame1280x720:frame" { floor = $2 }
  $1 == "BM_FloorFrame1280x720:rss" { floorRss = $2 }
  $1 ~ /^BM_RunFrame(Window)?1280x720:frame$/ { frame[$1] = $2 }
  $1 ~ /^BM_RunFrame(Window)?1280x720:rss$/ { rss[$1] = $2 }
  END {
    if (floor > 0) for (k in frame) if (frame[k] + 0 > 0)
      printf "%-44s %10.2f  x the floor frame (goal <= 3)\n", k, frame[k] / floor
    if (floorRss > 0) for (k in rss) if (rss[k] + 0 > 0)
      printf "%-44s %+10.1f  MB over the floor (goal <= +40)\n", k, rss[k] - floorRss
  }' "$table"
load="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "machine load (1, 5, 15 min): $load on $(nproc) cores"
exit "$status"
