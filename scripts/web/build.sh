#!/usr/bin/env bash
# make web: installs what the WebAssembly build needs (Debian packages, the source packages),
# builds the libraries once into build/web-deps/, the game into build/web-build/, and lays the
# page out in build/web/ (with precompressed copies and a service worker listing every file).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
jobs=${VELMORA_JOBS:-4}
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE

bash scripts/deps.sh
bash scripts/web/sources.sh
bash scripts/web/libs.sh

emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-fexceptions" -DCMAKE_C_FLAGS="" >/dev/null
cmake --build build/web-build -j "$jobs"

out=build/web
rm -rf "$out.new"
mkdir -p "$out.new"
cp build/web-build/out/velmora.js build/web-build/out/velmora.wasm build/web-build/out/velmora.data \
  "$out.new/"
cp web/index.html web/page.js web/page.css web/manifest.webmanifest "$out.new/"
cp -r web/icons "$out.new/"
python3 scripts/web/finish_page.py "$out.new"
rm -rf "$out"
mv "$out.new" "$out"
python3 scripts/web/finish_page.py --sizes "$out"
