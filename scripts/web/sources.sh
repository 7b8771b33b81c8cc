#!/usr/bin/env bash
# Fetches the Debian source packages the WebAssembly build compiles (Bullet, FreeType, HarfBuzz,
# SQLite, libmd) into build/web-deps/src/, once. apt needs a deb-src entry: one is written beside the
# machine's own Debian entry, copied from it with its type changed, so it names whatever mirror
# this machine already uses.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache="$root/build/web-deps/src"
packages=(bullet freetype harfbuzz sqlite3 libmd)
mkdir -p "$cache"

have_all=1
for pkg in "${packages[@]}"; do
  [[ -f "$cache/$pkg.done" ]] || have_all=0
done
((have_all)) && exit 0

# A deb-src entry for each Debian deb822 entry (Types: deb) the machine has.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  src=/etc/apt/sources.list.d/debian.sources
  if [[ -f "$src" ]]; then
    sed -e 's/^Types:.*/Types: deb-src/' "$src" > /etc/apt/sources.list.d/velmora-deb-src.sources
  elif [[ -f /etc/apt/sources.list ]]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/velmora-deb-src.list
  else
    echo "web: no Debian apt entry to copy a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -qq
fi

cd "$cache"
for pkg in "${packages[@]}"; do
  [[ -f "$pkg.done" ]] && continue
  rm -rf "$pkg" && mkdir "$pkg"
  # The newest version first; a mirror may lack a security update's sources, so the other
  # versions apt knows of are tried after it.
  fetched=0
  for want in "$pkg" $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: /'"$pkg"'=/p'); do
    if (cd "$pkg" && apt-get source --download-only -qq "$want" >/dev/null 2>&1); then
      fetched=1
      break
    fi
    rm -f "$pkg"/*
  done
  if ((!fetched)); then
    echo "web: cannot fetch the source package $pkg" >&2
    exit 1
  fi
  (cd "$pkg" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  touch "$pkg.done"
done
