#!/usr/bin/env bash
# Runs every benchmark program of the release build and prints one table of figures: name,
# median, p90, unit and the goal. What the programs log goes to build/release/bench/<name>.log.
# Extra arguments go to every program (for example --benchmark_filter=Simulation).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions="${VELMORA_BENCH_REPETITIONS:-5}"
# Rows of one figure from several runs (name, median, p90, unit, goal) as one row: the median
# of the medians and of the p90s ("-" where a run gave none), in the order first seen.
combine_rows() {
  awk '
    function median(list, n,    v, i, j, t) {
      split(list, v, " ")
      for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function shown(x) { return x == "-" ? x : sprintf(x >= 100 ? "%.0f" : x >= 10 ? "%.1f" : "%.3g", x) }
    $2 == "failed" { next }
    {
      if (!($1 in count)) { order[++rows] = $1; unit[$1] = $4; goal[$1] = "" }
      ++count[$1]
      med[$1] = med[$1] " " $2
      if ($3 != "-") { p90[$1] = p90[$1] " " $3; ++p90count[$1] }
      g = ""
      for (i = 5; i <= NF; ++i) g = g (i > 5 ? " " : "") $i
      goal[$1] = g
    }
    END {
      for (r = 1; r <= rows; ++r) {
        k = order[r]
        p = p90count[k] ? median(p90[k], p90count[k]) : "-"
        printf "%-44s %10s %10s  %-8s %s\n", k, shown(median(med[k], count[k])), shown(p), unit[k], goal[k]
      }
    }'
}
printf '%-44s %10s %10s  %-8s %s\n' "figure" "median" "p90" "unit" "goal"
status=0
table="$(mktemp)"
trap 'rm -f "$table"' EXIT
for b in build/release/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name="$(basename "$b")"
  echo "== ${name#bench_}"
  # The window variants of the drawing benchmarks need a display: a virtual one when there is none.
  run=("$b")
  case "$name" in
    bench_render_frame | bench_render_floor)
      if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        run=(xvfb-run -a -s "-screen 0 1280x720x24" "$b")
      fi ;;
  esac
  # A drawing benchmark runs each repetition in a process of its own, as a player's session is:
  # one renderer per process, so neither the resident memory nor the driver's state of one
  # repetition is counted in the next one's figures. The rows of the repetitions are combined
  # into one (the median of their medians and of their p90s). The other programs run their
  # repetitions in one process (the session benchmarks share one long session).
  : >"build/release/bench/$name.log"
  case "$name" in
    bench_render_frame | bench_render_floor)
      for bench in $("$b" --benchmark_list_tests "$@" 2>/dev/null); do
        rows="$(mktemp)"
        for ((r = 0; r < repetitions; ++r)); do
          if ! "${run[@]}" --table --benchmark_repetitions=1 "$@" --benchmark_filter="^${bench}\$" \
              2>>"build/release/bench/$name.log" >>"$rows"; then
            echo "   failed: see build/release/bench/$name.log"
            status=1
          fi
        done
        combine_rows <"$rows" | tee -a "$table"
        rm -f "$rows"
      done ;;
    *)
      if ! "${run[@]}" --table --benchmark_repetitions="$repetitions" "$@" \
          2>>"build/release/bench/$name.log" | tee -a "$table"; then
        echo "   failed: see build/release/bench/$name.log"
        status=1
      fi ;;
  esac
done
# The drawing figures as ratios to the floor program measured in this same run.
# Each game figure is set beside the floor drawn the same way (offscreen, or into a window).
# The window's goal, 11 ms on the machine whose offscreen floor took 2.8 ms, is about 3.9 floors.
awk '
  match($1, /^BM_(Run|Floor)Frame(Window)?1280x720:(frame|rss)$/) {
    kind = ($1 ~ /Window/) ? "window" : "offscreen"
    figure = ($1 ~ /:frame$/) ? "frame" : "rss"
    if ($1 ~ /^BM_Floor/) floor[kind, figure] = $2
    else { game[kind, figure] = $2; names[kind, figure] = $1 }
  }
  END {
    split("offscreen window", kinds, " ")
    for (i = 1; i <= 2; ++i) {
      k = kinds[i]
      goal = (k == "window") ? "3.9" : "3"
      if (floor[k, "frame"] > 0 && game[k, "frame"] > 0)
        printf "%-44s %10.2f  x the %s floor frame (goal <= %s)\n", names[k, "frame"],
               game[k, "frame"] / floor[k, "frame"], k, goal
      if (floor[k, "rss"] > 0 && game[k, "rss"] > 0)
        printf "%-44s %+10.1f  MB over the %s floor (goal <= +40)\n", names[k, "rss"],
               game[k, "rss"] - floor[k, "rss"], k
    }
  }' "$table"
load="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "machine load (1, 5, 15 min): $load on $(nproc) cores"
exit "$status"
