#!/usr/bin/env bash
# Runs every benchmark program of the release build and prints one table of figures: name,
# median, p90, unit and the goal. What the programs log goes to build/release/bench/<name>.log.
# Extra arguments go to every program (for example --benchmark_filter=Simulation).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions="${VELMORA_BENCH_REPETITIONS:-5}"
printf '%-44s %10s %10s  %-8s %s\n' "figure" "median" "p90" "unit" "goal"
status=0
for b in build/release/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name="$(basename "$b")"
  echo "== ${name#bench_}"
  if ! "$b" --table --benchmark_repetitions="$repetitions" "$@" 2>"build/release/bench/$name.log"; then
    echo "   failed: see build/release/bench/$name.log"
    status=1
  fi
done
load="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "machine load (1, 5, 15 min): $load on $(nproc) cores"
exit "$status"
