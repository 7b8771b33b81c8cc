#!/usr/bin/env bash
# Regenerates the committed content under assets/ with the generators in tools/ (built by the
# release build that `make assets` runs first). Running it twice gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/release --target velmora-assetgen >/dev/null
build/release/velmora-assetgen --out assets
