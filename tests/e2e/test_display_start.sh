#!/bin/bash
# Started before its display answers, as in a session that is still coming up,
# the program tries again for a few seconds: when the X server turns up in
# that time the window shows; when none does, it ends with status 1, printing
# nothing, in bounded time.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

# The program's patience, and what is allowed on top of it on a loaded machine.
readonly PATIENCE_MS=5000 SLACK_MS=5000

# No X server answers on the display the tests use until start_display_again.
stop_display()
{
    kill "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

start_display_again()
{
    Xvfb "$DISPLAY" -screen 0 "$XVFB_SCREEN" -nolisten tcp 2>"$E2E_WORK/xvfb.log" &
    XVFB_PID=$!
}

# The program is started without start_program, which waits on the display.
launch()
{
    (cd "$E2E_WORK/run" && exec "$PROGRAM" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" </dev/null) &
    track_program $!
}

stop_display
launch
started=$(now_ms)
sleep 1.5
program_ended && fail "the program gave up before the display had a chance to come up"
start_display_again
wait_for_main_window 320 320
pass "display up 1.5 s after the start: the window showed $(($(now_ms) - started)) ms after the start"
close_window "$MAIN" >/dev/null
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "closing: status $EXIT_STATUS"
[ -z "$(program_output)" ] || fail "the program printed: $(program_output | head -3)"

stop_display
launch
started=$(now_ms)
wait_until $(((PATIENCE_MS + SLACK_MS) / 1000)) program_ended || fail "still running with no display after $((PATIENCE_MS + SLACK_MS)) ms"
took=$(($(now_ms) - started))
reap_program
[ "$EXIT_STATUS" = 1 ] || fail "without a display: status $EXIT_STATUS"
[ "$took" -ge $((PATIENCE_MS - 500)) ] || fail "without a display it gave up after $took ms, before trying for long"
[ -z "$(program_output)" ] || fail "the program printed: $(program_output | head -3)"
pass "no display at all: status 1 after $took ms, nothing printed"
