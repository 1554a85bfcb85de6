#!/bin/bash
# Builds whiteout for 64-bit Windows on Debian with mingw-w64: libjpeg from
# Debian's own libjpeg-turbo source (built once and cached), then one
# self-contained build/windows/whiteout.exe and build/windows/whiteout-windows.zip,
# which holds the exe and the demo folder it runs in. The same sources give
# the same bytes (scripts/reproducible.sh).
#
#   scripts/build-windows.sh            the exe and the zip
#   scripts/build-windows.sh --tests    also the unit tests, to run under Wine
#   scripts/build-windows.sh --packages only print the Debian packages it installs
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
out_dir=$build_root/windows
deps_dir=$build_root/windows-deps
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
# shellcheck source=scripts/reproducible.sh
source "$source_dir/scripts/reproducible.sh"
with_tests=OFF
[ "${1:-}" = --tests ] && with_tests=ON

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix nasm
    dpkg-dev zip wine wine64 libgtest-dev)
[ "${1:-}" = --packages ] && echo "${packages[*]}" && exit 0
"$source_dir/scripts/install-packages.sh" "${packages[@]}"

"$source_dir/scripts/build-libjpeg.sh" "$deps_dir" Windows "$toolchain" -DWITH_SIMD=1

cmake -S "$source_dir" -B "$out_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DWHITEOUT_TESTS="$with_tests" -DWHITEOUT_REPRODUCIBLE=ON \
    -DJPEG_INCLUDE_DIR="$deps_dir/libjpeg/include" -DJPEG_LIBRARY="$deps_dir/libjpeg/lib/libjpeg.a" >/dev/null
cmake --build "$out_dir"

# The zip unpacks into a folder that is ready to run: the exe beside "[]".
rm -rf "$out_dir/package" "$out_dir/whiteout-windows.zip"
mkdir -p "$out_dir/package/whiteout"
cp "$out_dir/whiteout.exe" "$out_dir/package/whiteout/"
cp -r "$source_dir/demo/[]" "$out_dir/package/whiteout/"
reproducible_zip "$out_dir/package/whiteout" "$out_dir/whiteout-windows.zip"
echo "Wrote $out_dir/whiteout-windows.zip"
