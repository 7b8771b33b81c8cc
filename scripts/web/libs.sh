#!/usr/bin/env bash
# Builds the libraries of the WebAssembly build from their Debian source packages (fetched by
# sources.sh) into build/web-deps/prefix/, each once: Bullet (collision, dynamics, maths),
# FreeType, HarfBuzz, SQLite (its single-file source, made by its own build), and libmd's MD5. The
# header-only libraries (glm, nlohmann-json, stb) are linked in from their Debian packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps="$root/build/web-deps"
src="$deps/src"
prefix="$deps/prefix"
jobs=${VELMORA_JOBS:-4}
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE
mkdir -p "$prefix/include" "$prefix/lib"

# Same flags for every library: optimised, no threads.
cflags="-O2"

if [[ ! -f "$prefix/lib/libBulletDynamics.a" ]]; then
  echo "web: building Bullet"
  emcmake cmake -S "$src/bullet/tree" -B "$deps/bullet-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" \
    -DUSE_DOUBLE_PRECISION=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_PYBULLET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DBUILD_EGL=OFF -DUSE_GLUT=OFF -DINSTALL_LIBS=ON >/dev/null
  cmake --build "$deps/bullet-build" -j "$jobs" --target BulletDynamics BulletCollision LinearMath >/dev/null
  mkdir -p "$prefix/include/bullet"
  (cd "$src/bullet/tree/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
  find "$deps/bullet-build" -name 'lib*.a' \( -name 'libBulletDynamics.a' -o -name 'libBulletCollision.a' -o -name 'libLinearMath.a' \) -exec cp {} "$prefix/lib/" \;
fi

if [[ ! -f "$prefix/lib/libfreetype.a" ]]; then
  echo "web: building FreeType"
  emcmake cmake -S "$src/freetype/tree" -B "$deps/freetype-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$cflags" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$deps/freetype-build" -j "$jobs" >/dev/null
  cmake --install "$deps/freetype-build" >/dev/null
fi

if [[ ! -f "$prefix/lib/libharfbuzz.a" ]]; then
  echo "web: building HarfBuzz"
  # Its single-file build, with the FreeType glue; no threads, no ICU or GLib.
  mkdir -p "$deps/harfbuzz-build" "$prefix/include/harfbuzz"
  em++ $cflags -std=c++11 -fno-exceptions -fno-rtti -DHAVE_FREETYPE=1 -DHB_NO_MT \
    -I"$prefix/include/freetype2" -c "$src/harfbuzz/tree/src/harfbuzz.cc" \
    -o "$deps/harfbuzz-build/harfbuzz.o"
  emar rcs "$prefix/lib/libharfbuzz.a" "$deps/harfbuzz-build/harfbuzz.o"
  cp "$src/harfbuzz/tree/src/"hb*.h "$prefix/include/harfbuzz/"
fi

if [[ ! -f "$prefix/lib/libsqlite3.a" ]]; then
  echo "web: building SQLite"
  # SQLite's own build writes the single-file source (a native step, with tclsh).
  mkdir -p "$deps/sqlite-gen"
  if [[ ! -f "$deps/sqlite-gen/sqlite3.c" ]]; then
    (cd "$deps/sqlite-gen" && "$src/sqlite3/tree/configure" --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c >/dev/null)
  fi
  # One thread, no extension loading; the store's journal mode falls back as on any file system
  # without shared memory.
  emcc $cflags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -c "$deps/sqlite-gen/sqlite3.c" -o "$deps/sqlite-gen/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$deps/sqlite-gen/sqlite3.o"
  cp "$deps/sqlite-gen/sqlite3.h" "$prefix/include/"
fi

if [[ ! -f "$prefix/lib/libmd.a" ]]; then
  echo "web: building libmd (MD5)"
  mkdir -p "$deps/libmd-build"
  : > "$deps/libmd-build/config.h"
  emcc $cflags -I"$deps/libmd-build" -I"$src/libmd/tree/include" -c "$src/libmd/tree/src/md5.c" \
    -o "$deps/libmd-build/md5.o"
  emar rcs "$prefix/lib/libmd.a" "$deps/libmd-build/md5.o"
  cp "$src/libmd/tree/include/md5.h" "$prefix/include/"
fi

# The header-only libraries, from their Debian packages (linked, so the system include folder
# itself is never on the WebAssembly compiler's path).
for dir in glm nlohmann stb; do
  ln -sfn "/usr/include/$dir" "$prefix/include/$dir"
done
