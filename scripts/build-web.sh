#!/bin/bash
# Builds whiteout as a web page with Debian's Emscripten: libjpeg from
# Debian's own libjpeg-turbo source (built once and cached), the program as
# WebAssembly, and the synthesizer the page plays the tune with (npm's
# js-synthesizer, pinned in web/package-lock.json). Writes build/web/, a
# folder any static file server can serve: index.html, the scripts and wasm,
# the "[]" folder with the demo picture and tune, and the SoundFont; and
# build/web/whiteout.html, the same page with all of that inside, which works
# opened straight from disk.
#
#   scripts/build-web.sh && cd build/web && python3 -m http.server
#   scripts/build-web.sh --tests    also build/web-contract/, the backend
#                                   contract in a page (tests/web/run.sh)
#   scripts/build-web.sh --packages only print the Debian packages it installs
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
out_dir=$build_root/web
work_dir=$build_root/web-build
deps_dir=$build_root/web-deps
with_tests=OFF
[ "${1:-}" = --tests ] && with_tests=ON

packages=(cmake ninja-build emscripten dpkg-dev timgm6mb-soundfont libgtest-dev)
# Debian's node and npm, unless a node with its own npm is installed already.
[ "${1:-}" = --packages ] && echo "${packages[*]} nodejs npm" && exit 0
"$source_dir/scripts/install-packages.sh" "${packages[@]}"
command -v npm >/dev/null || "$source_dir/scripts/install-packages.sh" nodejs npm

# Debian's emscripten links with node's own modules (acorn and friends).
export NODE_PATH=/usr/share/nodejs
emscripten_toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

# CMake's size checks run test programs under node: without an emulator they
# are started with a flag node 20 rejects, and without --no-experimental-fetch
# they cannot load their wasm. There is no SIMD code for WebAssembly.
"$source_dir/scripts/build-libjpeg.sh" "$deps_dir" WebAssembly "$emscripten_toolchain" -DWITH_SIMD=0 \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch"

# The synthesizer, exactly as locked; nothing is fetched when the page runs.
mkdir -p "$work_dir/npm"
cp "$source_dir/web/package.json" "$source_dir/web/package-lock.json" "$work_dir/npm/"
if ! cmp -s "$source_dir/web/package-lock.json" "$work_dir/npm/installed-lock.json" 2>/dev/null; then
    (cd "$work_dir/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$source_dir/web/package-lock.json" "$work_dir/npm/installed-lock.json"
fi
synth_dir=$work_dir/npm/node_modules/js-synthesizer

cmake -S "$source_dir" -B "$work_dir/program" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$emscripten_toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DWHITEOUT_TESTS="$with_tests" -DWHITEOUT_REPRODUCIBLE=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" \
    -DJPEG_INCLUDE_DIR="$deps_dir/libjpeg/include" -DJPEG_LIBRARY="$deps_dir/libjpeg/lib/libjpeg.a" >/dev/null
cmake --build "$work_dir/program" --target whiteout

rm -rf "$out_dir"
mkdir -p "$out_dir"
cp "$source_dir/web/index.html" "$source_dir/web/whiteout-page.js" "$out_dir/"
cp "$work_dir/program/whiteout.js" "$work_dir/program/whiteout.wasm" "$out_dir/"
cp "$synth_dir/externals/libfluidsynth-2.4.6.js" "$synth_dir/dist/js-synthesizer.min.js" \
    "$synth_dir/dist/js-synthesizer.worklet.min.js" "$out_dir/"
cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$out_dir/"
cp -r "$source_dir/demo/[]" "$out_dir/"
python3 "$source_dir/web/single-file.py" "$out_dir" "$work_dir/whiteout.html"
mv "$work_dir/whiteout.html" "$out_dir/whiteout.html"
echo "Wrote $out_dir ($(du -sb "$out_dir" | cut -f1) bytes)"

if [ "$with_tests" = ON ]; then
    cmake --build "$work_dir/program" --target WebContractTest
    rm -rf "$build_root/web-contract"
    mkdir -p "$build_root/web-contract"
    cp "$source_dir/tests/web/contract.html" "$source_dir/web/whiteout-page.js" \
        "$work_dir/program/WebContractTest.js" "$work_dir/program/WebContractTest.wasm" "$build_root/web-contract/"
fi
