#!/bin/bash
# Builds libjpeg for a cross build from Debian's own libjpeg-turbo source,
# once: DEPS_DIR/libjpeg holds lib/libjpeg.a and the headers, and later runs
# find it there and do nothing. The build folder is mapped away, so the
# library is the same wherever it is built.
#
#   scripts/build-libjpeg.sh DEPS_DIR PLATFORM TOOLCHAIN_FILE [CMAKE_ARGUMENT...]
set -euo pipefail

deps_dir=${1:?usage: build-libjpeg.sh DEPS_DIR PLATFORM TOOLCHAIN_FILE [CMAKE_ARGUMENT...]}
platform=${2:?usage: build-libjpeg.sh DEPS_DIR PLATFORM TOOLCHAIN_FILE [CMAKE_ARGUMENT...]}
toolchain=${3:?usage: build-libjpeg.sh DEPS_DIR PLATFORM TOOLCHAIN_FILE [CMAKE_ARGUMENT...]}
shift 3

prefix=$deps_dir/libjpeg
[ -f "$prefix/lib/libjpeg.a" ] && exit 0
source=$("$(dirname "$0")/libjpeg-source.sh" "$deps_dir")
echo "Building libjpeg for $platform from $(basename "$source")"
cmake -S "$source" -B "$deps_dir/libjpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=$deps_dir=deps" "$@" -Wno-dev >/dev/null
cmake --build "$deps_dir/libjpeg-build" --target jpeg-static >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp "$deps_dir/libjpeg-build/libjpeg.a" "$prefix/lib/"
cp "$source/jpeglib.h" "$source/jerror.h" "$source/jmorecfg.h" "$deps_dir/libjpeg-build/jconfig.h" "$prefix/include/"
