#!/bin/bash
# SIGTERM and SIGINT close the program as its close box would: it ends with
# status 0, also while the start-up error box is up, and also when the signal
# came before the event loop started.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

# terminate SIGNAL WHAT: sends the signal and expects a clean end. The bound is
# loose: a busy machine slows the shutdown, and speed is not what is tested.
terminate()
{
    local signal=$1 what=$2 sent
    sent=$(now_ms)
    kill "-$signal" "$PROGRAM_PID"
    wait_until 5 program_ended || fail "still running 5 s after $signal $what"
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "$signal $what: exit status $EXIT_STATUS"
    pass "$signal $what: status 0 after $(($(now_ms) - sent)) ms"
}

start_program
wait_for_main_window 320 320
terminate TERM "with the window up"

# Without the picture file the error box holds start-up in its modal loop.
rm -f "$E2E_WORK/run/[]/sketch5421365.jpg"
start_program
wait_until 20 program_has_window || fail "no error box appeared without the picture file"
terminate INT "with the start-up error box up"

# A SIGTERM already pending when the program starts (its parent blocked it and
# sent it) arrives during start-up, before the event loop runs.
cat >"$E2E_WORK/pending-term" <<EOF
#!/bin/sh
exec python3 -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
os.kill(os.getpid(), signal.SIGTERM)
os.execv(sys.argv[1], sys.argv[1:])' "$PROGRAM"
EOF
chmod +x "$E2E_WORK/pending-term"
cp "$SOURCE_DIR/demo/[]/sketch5421365.jpg" "$E2E_WORK/run/[]/"
# The shell's own list of its running jobs: a process id, once the shell has
# reaped the program, may already belong to another process.
program_gone() { ! jobs -pr | grep -qx "$PROGRAM_PID"; }
PROGRAM="$E2E_WORK/pending-term" start_program
wait_until 5 program_gone || fail "still running 5 s after a SIGTERM that was pending at start-up"
wait "$PROGRAM_PID"
status=$?
PROGRAM_PID=""
[ "$status" = 0 ] || fail "SIGTERM pending at start-up: exit status $status"
pass "SIGTERM pending at start-up: status 0"
