#!/bin/bash
# Installs what is missing, builds whiteout and runs every test, one stage
# after another; each stage builds what it needs itself, so any of them can
# run alone:
#
#   scripts/test.sh               every stage, in order (what CI runs)
#   scripts/test.sh STAGE...      only these stages, in the order given
#   scripts/test.sh --list        the stages, one a line, with what each does
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WHITEOUT_BUILD_DIR:-$source_dir/build}
fuzz_seconds=${WHITEOUT_FUZZ_SECONDS:-60}

# Name and summary of each stage, in the order a whole run takes them. The
# stage itself is the function stage_NAME below.
stages=(
    "release    unit and end-to-end tests on the release build, and its hardening"
    "package    the Debian package installed, started and purged in a clean Debian 12"
    "stock      the set-up steps on a stock Debian 12: one-line apt sources, Debian's own Node.js"
    "windows    the Windows build, its unit and end-to-end tests under Wine"
    "web        the web page and the backend contract in headless Chromium"
    "arm64      the arm64 build under qemu-user: portable unit tests, headless contract, the program on Xvfb"
    "reproducible every release artefact built again from a clone elsewhere, to the same bytes"
    "fuzz       each fuzzer for WHITEOUT_FUZZ_SECONDS (${fuzz_seconds} s)"
    "sanitize   the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
)

stage_release()
{
    cmake -S "$source_dir" -B "$build_dir/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir/release"
    # Control-flow protection cannot pass on Debian 12: its glibc start-up
    # files have no CET marks, so no program linked there gets them.
    hardening-check --nocfprotection --quiet "$build_dir/release/whiteout" ||
        hardening-check --nocfprotection "$build_dir/release/whiteout"
    ctest --test-dir "$build_dir/release" --output-on-failure --timeout 600
}

stage_package()
{
    bash "$source_dir/tests/package/test_install.sh"
}

stage_stock()
{
    bash "$source_dir/tests/stock/test_setup.sh"
}

stage_windows()
{
    "$source_dir/scripts/build-windows.sh" --tests
    # The unit tests share one fresh prefix; the end-to-end tests make their own.
    rm -rf "$build_dir/windows/wineprefix"
    WINEPREFIX="$build_dir/windows/wineprefix" WINEDEBUG=-all \
        ctest --test-dir "$build_dir/windows" --output-on-failure --timeout 600
}

stage_web()
{
    "$source_dir/scripts/build-web.sh" --tests
    "$source_dir/tests/web/run.sh"
}

# The unit tests that build for every platform, and the headless backend's contract.
arm64_tests=(SurfaceTest CanvasTest FileDataTest RandomTest DeclarationTest IconTest TimerTest ApplicationTest
    FormTest GlitchSequenceTest CommandStringTest MidiFileTest JpegImageTest HeadlessContractTest)

stage_arm64()
{
    # The package first: the tests then run against the program it holds.
    "$source_dir/scripts/package-debian.sh" --arch arm64
    local dir=$build_dir/package-arm64
    cmake -S "$source_dir" -B "$dir" -DWHITEOUT_TESTS=ON >/dev/null
    # Only the tests that run here under qemu-user.
    cmake --build "$dir" --target "${arm64_tests[@]}"
    local test
    for test in "${arm64_tests[@]}"; do
        qemu-aarch64-static -L / "$dir/tests/$test" --gtest_brief=1 || { echo "$test failed under qemu-user" >&2; return 1; }
    done
    # The real program on Xvfb, through qemu-user: the window, the shimmer, a
    # click, the titles on the tick grid and a clean close.
    printf '#!/bin/sh\nexec qemu-aarch64-static -L / "%s" "$@"\n' "$dir/whiteout" >"$dir/whiteout-qemu"
    chmod +x "$dir/whiteout-qemu"
    WHITEOUT_E2E_EMULATED=1 bash "$source_dir/tests/e2e/test_window.sh" "$dir/whiteout-qemu"
    WHITEOUT_E2E_EMULATED=1 bash "$source_dir/tests/e2e/test_sequence.sh" "$dir/whiteout-qemu"
}

stage_reproducible()
{
    "$source_dir/scripts/check-reproducible.sh"
}

stage_fuzz()
{
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DWHITEOUT_FUZZ=ON -DWHITEOUT_TESTS=OFF -DWHITEOUT_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
    cmake --build "$build_dir/fuzz"
    ctest --test-dir "$build_dir/fuzz" --output-on-failure
}

stage_sanitize()
{
    cmake -S "$source_dir" -B "$build_dir/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWHITEOUT_SANITIZE=ON >/dev/null
    cmake --build "$build_dir/sanitize"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
        LSAN_OPTIONS="suppressions=$source_dir/sanitizers/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$source_dir/sanitizers/ubsan.supp" \
        ctest --test-dir "$build_dir/sanitize" --output-on-failure --timeout 900
}

stage_names() { printf '%s\n' "${stages[@]}" | cut -d' ' -f1; }

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${stages[@]}"
    exit 0
fi
if [ $# = 0 ]; then
    mapfile -t chosen < <(stage_names)
else
    chosen=("$@")
fi
for name in "${chosen[@]}"; do
    if ! stage_names | grep -qx -- "$name"; then
        echo "test.sh: no stage \"$name\"; the stages are: $(stage_names | tr '\n' ' ')" >&2
        exit 2
    fi
done

"$source_dir/scripts/setup-debian.sh"
for name in "${chosen[@]}"; do
    # Each stage says when it starts, in seconds since the script began.
    printf '\n==> %s (at %d s)\n' "$(printf '%s\n' "${stages[@]}" | grep "^$name " | sed 's/  */: /')" "$SECONDS"
    "stage_$name"
done
printf '\n==> all done (at %d s)\n' "$SECONDS"
