#!/bin/bash
# With no display to be reached, the window system makes no window: the
# program ends by itself, soon, with a failure status, as it does on Linux,
# instead of ending "successfully" having shown nothing.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
wine_start "${1:-}" "${2:-}"

# The prefix is ready (wine_start used it on the display); the program gets none.
wineserver -w
started=$(now_ms)
(cd "$E2E_WORK/run" && exec env -u DISPLAY wine whiteout.exe >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" </dev/null) &
track_program $!
wait_until 60 program_ended || fail "still running 60 s after a start without a display"
reap_program
[ "$EXIT_STATUS" != 0 ] || fail "no display, no window, and yet exit status 0"
pass "no display: exit status $EXIT_STATUS after $(($(now_ms) - started)) ms"
