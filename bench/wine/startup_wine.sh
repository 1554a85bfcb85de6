#!/bin/bash
# Start-up of whiteout.exe under Wine to its first frame: from starting the
# exe in its folder to the moment a pixel of the client area's border shows
# noise, which the first noise pass after the first paint draws. The prefix is
# made (and Wine started once) beforehand: that cost is Wine's, not the
# program's. Resolution is one screenshot, a few tens of milliseconds.
#
#   bench/wine/startup_wine.sh build/windows/whiteout.exe [RUNS]
set -uo pipefail

exe=$(realpath "${1:?whiteout.exe}")
runs=${2:-5}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")" WINEPREFIX="$work/prefix" WINEDEBUG=-all
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
mkdir "$work/run"
cp -R "$source_dir/demo/." "$work/run/"
cp "$exe" "$work/run/whiteout.exe"

now_ms() { local micros=${EPOCHREALTIME/[.,]/}; echo $((micros / 1000)); }
# The client's top-left pixel sits inside Wine's frame, below the caption;
# the frame is 3 px on this desktop, the caption 19.
border_is_noise()
{
    local pixel
    pixel=$(import -window root -crop 1x1+266+157 -depth 8 txt:- 2>/dev/null | grep -o '([0-9]*,[0-9]*,[0-9]*)' | head -1)
    [[ $pixel =~ \(([0-9]+),([0-9]+),([0-9]+)\) ]] || return 1
    local channel
    for channel in "${BASH_REMATCH[@]:1}"; do
        ((channel >= 208 && channel <= 254)) || return 1
    done
}

times=()
for ((run = 1; run <= runs; ++run)); do
    started=$(now_ms)
    (cd "$work/run" && exec wine whiteout.exe >/dev/null 2>&1) &
    program=$!
    until border_is_noise; do sleep 0.01; done
    times+=($(($(now_ms) - started)))
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    # The next start is timed from a screen without the window.
    while border_is_noise; do sleep 0.05; done
done
printf 'start-up to first frame, ms: %s\n' "${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms\n", v[int((NR + 1) / 2)] }'
