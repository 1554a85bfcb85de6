#!/bin/bash
# CPU of whiteout.exe shimmering under Wine, against two plain Win32 programs
# that shimmer the same border: one with 1,280 SetPixel calls every 60 ms (what
# the piece did originally), one with four DIB strips. Each runs in its own
# Wine prefix on its own Xvfb; a program's cost is its own process, its
# wineserver and its X server, side by side over several windows because this
# machine's load swings between samples.
#
#   bench/wine/cpu_wine.sh build/windows/whiteout.exe build/windows/bench/gdi_baseline.exe [WINDOWS] [SECONDS]
#
# Prints figures only; the goal is whiteout at most the DIB-strip figure.
set -uo pipefail

exe=$(realpath "${1:?whiteout.exe}")
baseline=$(realpath "${2:?gdi_baseline.exe}")
windows=${3:-5}
seconds=${4:-10}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../cpu_lib.sh
source "$source_dir/bench/cpu_lib.sh"
work=$(mktemp -d)
pids=()

cleanup()
{
    local dir
    for dir in "$work"/*/; do
        WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null
    done
    kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# start NAME EXE ARGS...: sets the variables NAME_program, NAME_server, NAME_x.
start()
{
    local name=$1 dir="$work/$1"
    shift
    mkdir -p "$dir/run"
    cp -R "$source_dir/demo/." "$dir/run/"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    pids+=($!)
    printf -v "${name}_x" %s $!
    until [ -s "$dir/display" ]; do sleep 0.05; done
    local display=":$(head -1 "$dir/display")"
    export WINEPREFIX="$dir/prefix" WINEDEBUG=-all DISPLAY=$display
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    (cd "$dir/run" && exec wine "$@" >/dev/null 2>&1) &
    pids+=($!)
    printf -v "${name}_program" %s $!
    xdotool search --sync --onlyvisible --class "$(basename "$1")" >/dev/null 2>&1
    local server
    for server in $(pgrep -x wineserver); do
        if tr '\0' '\n' <"/proc/$server/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            printf -v "${name}_server" %s "$server"
        fi
    done
}

start piece "$exe"
start setpixel "$baseline" setpixel
start dib "$baseline" dib
# Start-up (prefix, decoding, first paints) is not what is measured.
sleep 3

printf '%-7s %10s %10s %10s\n' window "piece %" "setpixel %" "dib %"
results=()
for ((window = 1; window <= windows; ++window)); do
    before=()
    for name in piece setpixel dib; do
        program=${name}_program server=${name}_server x=${name}_x
        before+=($(cpu_ns "${!program}" "${!server:-}" "${!x}"))
    done
    sleep "$seconds"
    line=()
    index=0
    for name in piece setpixel dib; do
        program=${name}_program server=${name}_server x=${name}_x
        after=$(cpu_ns "${!program}" "${!server:-}" "${!x}")
        line+=("$(awk -v d=$((after - before[index])) -v s="$seconds" 'BEGIN { printf "%.2f", d / 1e7 / s }')")
        index=$((index + 1))
    done
    printf '%-7s %10s %10s %10s\n' "$window" "${line[@]}"
    results+=("${line[*]}")
done

printf '%s\n' "${results[@]}" | awk "$MEDIAN_AWK"'
    { piece[NR] = $1; setpixel[NR] = $2; dib[NR] = $3; ratio[NR] = ($3 > 0 ? $1 / $3 : 0) }
    END {
        printf "median %% of a core (exe + wineserver + Xvfb): piece %.2f, setpixel %.2f, dib %.2f\n",
            median(piece, NR), median(setpixel, NR), median(dib, NR)
        printf "median ratio piece/dib: %.2f (goal <= 1.00)\n", median(ratio, NR)
    }'
