#!/bin/bash
# CPU cost of whiteout's shimmer against the platform's floor: a plain xcb
# program putting the same four 1-px strips every 60 ms. Each runs on an X
# server of its own, and each is charged with its server's CPU too, since
# presenting costs on both sides of the connection. They are measured side by
# side over several windows because this machine's load swings between samples;
# where there are two CPUs or more, each program shares one with its X server
# and the two pairs swap CPUs every window, so an even number of windows is fair.
#
#   bench/cpu_xcb_floor.sh [--tune] BUILD/whiteout [WINDOWS] [SECONDS]
#
# With --tune the picture is clicked first, so whiteout is measured while the
# glitch sequence runs and the tune plays to a private PulseAudio null sink
# (the sequence lasts 143 s: WINDOWS × SECONDS should stay below that); the
# sound server's own CPU is printed beside, not charged to whiteout.
# Prints figures only.
tune=false
if [ "${1:-}" = --tune ]; then
    tune=true
    shift
fi
# shellcheck source-path=SCRIPTDIR source=../tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"
# shellcheck source=cpu_lib.sh
source "$(dirname "$0")/cpu_lib.sh"

floor=$(dirname "${1:-.}")/bench/shimmer_xcb
windows=${2:-8}
seconds=${3:-10}
[ -x "$floor" ] || fail "no floor program at $floor (ninja shimmer_xcb)"

e2e_start "${1:-}"
if $tune; then
    start_null_sink S || fail "the private PulseAudio server did not start"
    pulse_pid=${HELPER_PIDS[-1]}
else
    pulse_pid=""
fi
start_program
wait_for_main_window 320 320
program_xvfb=$XVFB_PID

# The floor's own X server, started like lib.sh starts the program's.
Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -nolisten tcp 3>"$E2E_WORK/floor-display" 2>/dev/null &
HELPER_PIDS+=($!)
floor_xvfb=$!
wait_until 10 test -s "$E2E_WORK/floor-display" || fail "the floor's Xvfb did not start"
floor_display=":$(head -1 "$E2E_WORK/floor-display")"
wait_until 10 xdpyinfo -display "$floor_display" >/dev/null 2>&1 || fail "the floor's Xvfb does not answer"
start_helper env DISPLAY="$floor_display" "$floor"
floor_pid=${HELPER_PIDS[-1]}

if $tune; then
    xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
    playing() { [ "$(pactl list short sink-inputs | wc -l)" -ge 1 ]; }
    wait_until 10 playing || fail "no audio stream after the click"
fi

# Start-up (decoding, the SoundFont, first paints) is not what is measured.
sleep 2
# The first two CPUs this script may use.
mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2], sep="\n")')
printf '%-7s %11s %11s %11s %11s %7s\n' window "whiteout ms" "its X ms" "floor ms" "its X ms" ratio
results=()
for ((window = 1; window <= windows; ++window)); do
    # Whether a wake-up crosses CPUs, and how busy each CPU's host is, swing
    # the figures more than the programs do.
    if [ ${#cpus[@]} -ge 2 ]; then
        program_cpu=${cpus[window % 2]}
        floor_cpu=${cpus[(window + 1) % 2]}
        for pid in "$PROGRAM_PID" "$program_xvfb"; do taskset -a -p -c "$program_cpu" "$pid" >/dev/null; done
        for pid in "$floor_pid" "$floor_xvfb"; do taskset -a -p -c "$floor_cpu" "$pid" >/dev/null; done
    fi
    program_before=$(cpu_ns "$PROGRAM_PID")
    program_x_before=$(cpu_ns "$program_xvfb")
    floor_before=$(cpu_ns "$floor_pid")
    floor_x_before=$(cpu_ns "$floor_xvfb")
    pulse_before=$(cpu_ns "$pulse_pid")
    sleep "$seconds"
    program_ms=$((($(cpu_ns "$PROGRAM_PID") - program_before) / 1000000))
    program_x_ms=$((($(cpu_ns "$program_xvfb") - program_x_before) / 1000000))
    floor_ms=$((($(cpu_ns "$floor_pid") - floor_before) / 1000000))
    floor_x_ms=$((($(cpu_ns "$floor_xvfb") - floor_x_before) / 1000000))
    pulse_ms=$((($(cpu_ns "$pulse_pid") - pulse_before) / 1000000))
    ratio=$(awk -v p=$((program_ms + program_x_ms)) -v f=$((floor_ms + floor_x_ms)) \
        'BEGIN { printf "%.2f", (f > 0 ? p / f : 0) }')
    printf '%-7s %11d %11d %11d %11d %7s\n' "$window" "$program_ms" "$program_x_ms" "$floor_ms" "$floor_x_ms" "$ratio"
    results+=("$ratio $((program_ms + program_x_ms)) $((floor_ms + floor_x_ms)) $program_ms $program_x_ms $pulse_ms")
done
program_ended && fail "whiteout ended during the measurement"

printf '%s\n' "${results[@]}" | awk -v seconds="$seconds" -v tune="$tune" "$MEDIAN_AWK"'
    { ratio[NR] = $1; program[NR] = $2; floor[NR] = $3; alone[NR] = $4; server[NR] = $5; pulse[NR] = $6 }
    END {
        printf "median ratio whiteout/floor, each with its X server: %.2f\n", median(ratio, NR)
        printf "median %% of a core: whiteout %.2f (program %.2f + X %.2f), floor %.2f%s\n",
            median(program, NR) / seconds / 10, median(alone, NR) / seconds / 10,
            median(server, NR) / seconds / 10, median(floor, NR) / seconds / 10,
            (tune == "true" ? ", whiteout while the tune plays" : "")
        if (tune == "true")
            printf "median %% of a core of the sound server: %.2f\n", median(pulse, NR) / seconds / 10
    }'
