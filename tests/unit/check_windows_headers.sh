#!/bin/bash
# check_windows_headers.sh SOURCE_DIR
#
# Compiles the toolkit core, the headless backend and the portable media headers
# for Windows with mingw-w64, once with <windows.h> included before all of them
# and once after, and looks for names of theirs that <windows.h> defines as
# macros: those compile either way, but a file that includes <windows.h> first
# silently calls CreateWindowA where the toolkit declared CreateWindow.
# Exits 77, a skip, without the compiler.
set -euo pipefail

source_dir=$1
compiler=${WHITEOUT_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$compiler" >/dev/null; then
    echo "$compiler is not installed (package g++-mingw-w64-x86-64-posix)"
    exit 77
fi

cd "$source_dir"
# Platform backends other than the headless one include their own platform's headers.
headers=(toolkit/*.h toolkit/headless/*.h media/CommandString.h media/JpegImage.h media/MidiFile.h)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    echo '#include <windows.h>'
    printf '#include "%s"\n' "${headers[@]}"
} >"$work/before.cpp"
{
    printf '#include "%s"\n' "${headers[@]}"
    echo '#include <windows.h>'
} >"$work/after.cpp"

# Both at once: each costs a second or two, most of it in <windows.h>.
status=0
pids=()
for order in before after; do
    "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I "$source_dir" \
        "$work/$order.cpp" >"$work/$order.log" 2>&1 &
    pids+=($!)
done
for index in 0 1; do
    order=$([ "$index" = 0 ] && echo before || echo after)
    if ! wait "${pids[$index]}"; then
        echo "<windows.h> included $order ${#headers[@]} headers:"
        cat "$work/$order.log"
        status=1
    fi
done

# Macros that the headers' own includes define too (UINT64_MAX, assert...) are theirs to use.
macros() { "$compiler" -std=c++20 -I "$source_dir" -dM -E "$1" | awk '{ sub(/\(.*/, "", $2); print $2 }' | sort -u; }
echo '#include <windows.h>' >"$work/windows.cpp"
printf '#include "%s"\n' "${headers[@]}" >"$work/headers.cpp"
macros "$work/windows.cpp" >"$work/windows.macros"
macros "$work/headers.cpp" >"$work/headers.macros"
for header in "${headers[@]}"; do
    # Comments go with -fpreprocessed, string literals with sed: only code is left.
    "$compiler" -std=c++20 -fpreprocessed -dD -E "$header" 2>/dev/null | sed 's/"[^"]*"//g' |
        { grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' || true; } | sort -u >"$work/names"
    clashes=$(comm -23 "$work/windows.macros" "$work/headers.macros" | comm -12 - "$work/names" | tr '\n' ' ')
    if [ -n "$clashes" ]; then
        echo "$header: <windows.h> defines as macros: $clashes"
        status=1
    fi
done

[ "$status" = 0 ] && echo "${#headers[@]} headers compile with <windows.h> before and after them, and share no name with its macros"
exit "$status"
