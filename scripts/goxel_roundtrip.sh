#!/usr/bin/env bash
# Opens and exports every single-model .vox of the content with Goxel (headless, under xvfb), puts
# the exports in place of the originals in a copy of assets/, and plays the game on that copy with
# the autoplay: what an artist's Goxel round trip does to the game. Needs goxel and xvfb
# (scripts/deps/assets.txt) and a built velmora and velmora-voxparts (default build/release).
#
#   scripts/goxel_roundtrip.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
frames=${2:-7200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r assets "$work/assets"
converted=0
while IFS= read -r -d '' model; do
  [ "$("$build/velmora-voxparts" count "$model")" = 1 ] || continue
  xvfb-run -a goxel "$model" -e "$model.goxel.vox" >/dev/null 2>&1
  mv "$model.goxel.vox" "$model"
  converted=$((converted + 1))
done < <(find "$work/assets/Models" -name '*.vox' -print0)
echo "converted with Goxel: $converted single-model files"
play() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    "$build/velmora" --headless --autoplay --seed 7 --frames "$frames" --assets "$1" \
    --data-dir "$2" --report - 2>/dev/null
}
original=$(play assets "$work/data-original")
converted_run=$(play "$work/assets" "$work/data")
echo "original:  $original"
echo "converted: $converted_run"
echo "parts served by an unnamed model: $(grep -c 'holds one unnamed model' "$work/data/velmora.log")"
[ "$original" = "$converted_run" ] || { echo "the runs differ" >&2; exit 1; }
echo "the same run on the converted models"
