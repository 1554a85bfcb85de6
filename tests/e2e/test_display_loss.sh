#!/bin/bash
# The X server goes away under the program, as when a session ends: with the
# start-up error box up, with the window shimmering, and with the tune
# playing. Each time the program ends by itself, soon, with a failure status
# of its own (no crash, no core), printing nothing, and stops and releases its
# tune first. A small library preloaded into the program (fluidtrace.c)
# records the FluidSynth calls that load, stop and release the tune.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

FLUID_TRACE=${WHITEOUT_FLUID_TRACE:-}
[ -f "$FLUID_TRACE" ] || fail "WHITEOUT_FLUID_TRACE must name the fluidtrace library (ctest sets it)"
for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/setup-debian.sh)"
done

# Generous: a loaded machine slows the end, and speed is not what is tested.
readonly END_BOUND_S=10

start_null_sink S || fail "the private PulseAudio server did not start"
# Should the program fall back to ALSA, its default device leads to that server too.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$E2E_WORK/asoundrc"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$E2E_WORK/asoundrc"

trace="$E2E_WORK/fluid.trace"
export WHITEOUT_FLUID_TRACE_FILE=$trace
# Under AddressSanitizer the preloaded library comes before its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
ulimit -c unlimited 2>/dev/null

# A fresh X server after the last one was ended.
restart_xvfb()
{
    rm -f "$E2E_WORK/display"
    start_xvfb
}

streams_are()
{
    [ "$(pactl list short sink-inputs | wc -l)" = "$1" ]
}

traced()
{
    grep -qx "$1" "$trace" 2>/dev/null
}

# Starts the program with the trace library preloaded; cores are allowed, so
# that a crash would leave one in its folder.
start_traced_program()
{
    rm -f "$trace" "$E2E_WORK"/run/core*
    LD_PRELOAD=$FLUID_TRACE
    export LD_PRELOAD
    start_program
    unset LD_PRELOAD
}

# The shell's own list of its running jobs: a process id, once the shell has
# reaped the program, may already belong to another process.
program_gone()
{
    ! jobs -pr | grep -qx "$PROGRAM_PID"
}

# lose_display WHAT: ends the X server and expects the program to follow.
lose_display()
{
    local what=$1 lost elapsed
    lost=$(now_ms)
    kill "$XVFB_PID"
    wait_until $END_BOUND_S program_gone || fail "$what: still running $END_BOUND_S s after the display went away"
    elapsed=$(($(now_ms) - lost))
    wait "$PROGRAM_PID"
    EXIT_STATUS=$?
    PROGRAM_PID=""
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    [ "$EXIT_STATUS" -ne 0 ] || fail "$what: the program reported success (status 0)"
    [ "$EXIT_STATUS" -lt 128 ] || fail "$what: the program died of signal $((EXIT_STATUS - 128))"
    compgen -G "$E2E_WORK/run/core*" >/dev/null && fail "$what: the program left a core dump"
    [ -z "$(program_output)" ] || fail "$what: the program printed: $(program_output | head -3)"
    pass "$what: ended in $elapsed ms with status $EXIT_STATUS, no core, nothing printed"
}

# (a) The start-up error box holds FormCreate, before the tune is opened.
mv "$E2E_WORK/run/[]/sketch5421365.jpg" "$E2E_WORK/picture.jpg"
start_traced_program
wait_until 20 program_has_window || fail "no error box appeared without the picture file"
lose_display "with the start-up error box up"
mv "$E2E_WORK/picture.jpg" "$E2E_WORK/run/[]/sketch5421365.jpg"

# (b) The window shimmers, the tune is open but was never played.
restart_xvfb
start_traced_program
wait_for_main_window 320 320
wait_until 20 traced new_fluid_player || fail "the tune was not loaded"
lose_display "with the window shimmering"
traced delete_fluid_player || fail "the tune was not released: $(tr '\n' ' ' <"$trace")"
pass "the tune was released"

# (c) The tune plays after a click.
restart_xvfb
start_traced_program
wait_for_main_window 320 320
wait_until 20 traced new_fluid_player || fail "the tune was not loaded"
xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
wait_until 10 streams_are 1 || fail "no audio stream after the click"
lose_display "with the tune playing"
# FluidSynth stops the player again inside its delete: only the first two count.
[ "$(grep -x -e fluid_player_stop -e delete_fluid_player "$trace" | head -2 | tr '\n' ' ')" = "fluid_player_stop delete_fluid_player " ] ||
    fail "the tune was not stopped, then released: $(tr '\n' ' ' <"$trace")"
wait_until 5 streams_are 0 || fail "the audio stream outlived the program"
pass "the tune was stopped, then released, and its stream is gone"
