#!/usr/bin/env bash
# Cross-builds the dependencies for x86_64-w64-mingw32 into PREFIX: pugixml, libpng, libdeflate
# and GoogleTest (from the googletest package's /usr/src/googletest) as static libraries (zlib,
# which libpng needs, is Debian's libz-mingw-w64-dev).
#   build-deps.sh SRC PREFIX
# SRC holds the unpacked Debian source packages (pugixml-*, libpng1.6-*, libdeflate-*).
# Each dependency is built once: a stamp naming its source folder marks it done, so a second run
# (or a new source version) rebuilds only what changed. The stamps name the folders, not where
# they lie, and the pkg-config files find their prefix from where they are: a cache copied from
# another checkout is used as it is.
set -euo pipefail
SRC=$(realpath "$1")
PREFIX=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
B=$PREFIX/.build
jobs=${ZEL_JOBS:-4}
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$B" "$PREFIX/.stamps"
export ZEL_WIN_BUILD=$B ZEL_WIN_DEPS_PREFIX=$PREFIX
cc=x86_64-w64-mingw32-gcc-posix
common=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$here/toolchain-mingw.cmake" "-DZEL_WIN_DEPS_PREFIX=$PREFIX"
        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$PREFIX")

source_of() { # the one unpacked source folder of a package
  local found=("$SRC"/$1-[0-9]*/)
  [ -d "${found[0]}" ] || { echo "build-deps: no $1 source in $SRC" >&2; exit 1; }
  realpath "${found[0]}"
}

# build NAME SOURCE COMMAND...: runs COMMAND unless the stamp says SOURCE was built already.
build() {
  local name=$1 source=$2
  shift 2
  local stamp
  stamp=$(cat "$PREFIX/.stamps/$name" 2>/dev/null || true)
  if [ -n "$stamp" ] && [ "$(basename "$stamp")" = "$(basename "$source")" ]; then
    echo "build-deps: $name is built already"
    return
  fi
  echo "build-deps: building $name from $source"
  "$@" > "$B/$name.log" 2>&1 || { tail -30 "$B/$name.log" >&2; exit 1; }
  basename "$source" > "$PREFIX/.stamps/$name"
}

cmake_package() { # cmake_package NAME SOURCE OPTIONS...
  local name=$1 source=$2
  shift 2
  # A build folder of an earlier source, or of a cache that lay elsewhere, is made afresh.
  rm -rf "${B:?}/$name"
  cmake -S "$source" -B "$B/$name" "${common[@]}" "$@" &&
    cmake --build "$B/$name" -j "$jobs" && cmake --install "$B/$name"
}

write_pc() { # write_pc NAME DESCRIPTION VERSION LIBS CFLAGS [REQUIRES]
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $2 (cross-built)
Version: $3
Requires: ${6:-}
Libs: -L\${libdir} $4
Cflags: $5
PC
}

libdeflate() {
  local source=$1
  rm -rf "$B/libdeflate" && mkdir -p "$B/libdeflate"
  for unit in "$source"/lib/*.c "$source"/lib/x86/*.c; do
    $cc -O2 -I"$source" -c "$unit" -o "$B/libdeflate/$(basename "$(dirname "$unit")")-$(basename "$unit" .c).o"
  done
  x86_64-w64-mingw32-ar rcs "$PREFIX/lib/libdeflate.a" "$B"/libdeflate/*.o
  cp "$source/libdeflate.h" "$PREFIX/include/"
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\([^"]*\)".*/\1/p' "$source/libdeflate.h")
  write_pc libdeflate "fast DEFLATE, zlib and gzip" "$version" -ldeflate "-I\${includedir}"
}

pugixml=$(source_of pugixml)
libpng=$(source_of libpng1.6)
deflate=$(source_of libdeflate)
build pugixml "$pugixml" cmake_package pugixml "$pugixml" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
build libpng "$libpng" cmake_package libpng "$libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
build libdeflate "$deflate" libdeflate "$deflate"
build gtest /usr/src/googletest cmake_package gtest /usr/src/googletest -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_GMOCK=OFF

# Every pkg-config file, ours and the packages' own, relative to its own folder: the prefix it
# was written with, wherever it stands, becomes that of the folder.
for pc in "$PREFIX"/lib/pkgconfig/*.pc; do
  written=$(sed -n 's/^prefix=//p' "$pc" | head -n 1)
  [ -n "$written" ] || written=$(sed -n 's|^libdir=\(/.*\)/lib$|\1|p' "$pc" | head -n 1)
  if [ "${written#/}" != "$written" ]; then
    sed -i -e "s|$written|\${prefix}|g" -e '/^prefix=/d' "$pc"
    sed -i '1i prefix=${pcfiledir}/../..' "$pc"
  fi
done
