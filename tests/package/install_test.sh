#!/usr/bin/env bash
# The packages as a user gets them: `cmake --install` into a prefix, and the .deb and .tar.gz that
# CPack makes, each unpacked into a scratch root; every installed copy starts headless, plays a
# little and finds its own assets (not the source tree's), and carries its desktop files.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

# Runs the installed game in ROOT/usr (or ROOT for a prefix) and checks what it used.
check_installed() {
  local prefix=$1 name=$2
  for file in bin/velmora share/applications/velmora.desktop share/metainfo/velmora.metainfo.xml \
              share/icons/hicolor/256x256/apps/velmora.png share/velmora/assets/scenes/main.scene.json; do
    [[ -e "$prefix/$file" ]] || fail "$name: $file is not installed"
  done
  grep -q '^Exec=velmora$' "$prefix/share/applications/velmora.desktop" || fail "$name: desktop entry"
  if command -v appstreamcli >/dev/null; then
    # Errors fail; a warning (the id is not reverse-DNS) is tolerated.
    local said
    said=$(appstreamcli validate --no-net "$prefix/share/metainfo/velmora.metainfo.xml" || true)
    if grep -q '^E:' <<<"$said"; then fail "$name: metainfo does not validate: $said"; fi
  fi
  local data="$scratch/data-$name"
  local report
  report=$("$prefix/bin/velmora" --headless --autoplay --frames 240 --data-dir "$data" --report -) \
    || fail "$name: the installed game did not run"
  grep -q '"frames": 240' <<<"$report" || fail "$name: report $report"
  grep -q "assets: $prefix/share/velmora/assets" "$data/velmora.log" \
    || fail "$name: did not use its installed assets: $(grep 'assets:' "$data/velmora.log")"
  echo "install test: $name runs from $prefix"
}

cmake --install "$build" --prefix "$scratch/prefix" --component game >/dev/null
check_installed "$scratch/prefix" prefix

(cd "$build" && cpack -G "DEB;TGZ" -B "$scratch/packages" >/dev/null) || fail "cpack failed"
deb=$(ls "$scratch"/packages/velmora_*.deb)
tgz=$(ls "$scratch"/packages/velmora-*.tar.gz)
grep -q "Package: velmora" <<<"$(dpkg-deb --info "$deb")" || fail "not a velmora package"
dpkg-deb -x "$deb" "$scratch/deb-root"
check_installed "$scratch/deb-root/usr" deb
mkdir -p "$scratch/tgz-root"
tar -xzf "$tgz" -C "$scratch/tgz-root"
check_installed "$(ls -d "$scratch"/tgz-root/velmora-*)/usr" tgz
echo "1 passed, 0 failed"
