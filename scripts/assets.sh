#!/usr/bin/env bash
# Regenerates the committed content with the generators in tools/ (built by the release build that
# `make assets` runs first): velmora-assetgen writes every generated asset under assets/ (the same
# bytes every time) and records what it wrote in assets/generated.manifest; velmora-artshots then renders, with the game's own renderer, the world
# pictures (assets/Images/Worlds/), the game's icon (assets/Images/icon.png) and the contact
# sheets (docs/art/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/release --target velmora-assetgen velmora-artshots >/dev/null
# A file an artist edited is kept and named ("hand-edited, kept: ..."); FORCE=1 regenerates it.
force=()
if [ "${FORCE:-0}" = 1 ]; then force=(--force); fi
out=$(build/release/velmora-assetgen --out assets "${force[@]}")
grep -E '^(hand-edited, kept|not generated, kept): ' <<<"$out" || true
tail -n 1 <<<"$out"
# The game's own log lines go to a file; it is shown only when the rendering fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! build/release/velmora-artshots --assets assets --worlds --icon --sheets docs/art >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep '^rendered' "$log"
