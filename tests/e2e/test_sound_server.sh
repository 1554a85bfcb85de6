#!/bin/bash
# Sound servers as they are in the field. A server that accepts the connection
# and never answers, one that is stopped, and one that stops while the tune
# plays: closing the window or SIGTERM at any moment after the click ends the
# program at once, with status 0 and nothing printed. A server killed and
# started again while the tune plays: the stream comes back by itself, at the
# place in the tune the clock has reached. A small library preloaded into the
# program (fluidtrace.c) logs where in the tune each block of samples starts.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

FLUID_TRACE=${WHITEOUT_FLUID_TRACE:-}
[ -f "$FLUID_TRACE" ] || fail "WHITEOUT_FLUID_TRACE must name the fluidtrace library (ctest sets it)"
for tool in pulseaudio pactl parec; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/setup-debian.sh)"
done
# Under AddressSanitizer the preloaded library comes before its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# The end takes a few hundred milliseconds on an idle machine; a hung audio
# call used to hold it 21-31 s. Loose enough for a loaded machine.
readonly END_BOUND_MS=3000
# The demo tune: 480 ticks a quarter note, a quarter note a second.
readonly TICKS_PER_SECOND=480
readonly RATE=44100 CHANNELS=2 TUNE_PEAK=300

click()
{
    xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
}

# end_at HOW SECONDS WHAT: starts the program, clicks, waits SECONDS, then ends
# it by closing the window or by SIGTERM, expects a prompt, clean end and sets
# TOOK to its milliseconds.
end_at()
{
    local how=$1 seconds=$2 what=$3 sent
    start_program
    wait_for_main_window 320 320
    click
    sleep "$seconds"
    if [ "$how" = close ]; then
        TOOK=$(close_window "$MAIN")
    else
        sent=$(now_ms)
        kill -TERM "$PROGRAM_PID"
        wait_until 40 program_ended
        TOOK=$(($(now_ms) - sent))
    fi
    if ! [[ $TOOK =~ ^[0-9]+$ ]] || [ "$TOOK" -gt $END_BOUND_MS ]; then
        fail "$what: $how ${seconds} s after the click took $TOOK ms"
    fi
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "$what: $how ${seconds} s after the click: status $EXIT_STATUS"
    [ -z "$(program_output)" ] || fail "$what: the program printed: $(program_output | head -3)"
}

# rounds WHAT: ends the program at several moments after the click, both ways.
rounds()
{
    local what=$1 moment figures=""
    for moment in 0.2:close 1:term 2:close 3:term 5:close; do
        end_at "${moment#*:}" "${moment%:*}" "$what"
        figures+=" ${moment#*:}@${moment%:*}s=${TOOK}ms"
    done
    pass "$what: ended promptly at every moment:$figures"
}

# A socket that takes every connection and never reads a byte.
mute="$E2E_WORK/mute-server"
start_helper python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
held = []
while True:
    held.append(s.accept())' "$mute"
wait_until 5 test -S "$mute" || fail "the mute server did not start"
PULSE_SERVER=unix:$mute rounds "a mute sound server"

start_null_sink S || fail "the private PulseAudio server did not start"
server=${HELPER_PIDS[-1]}
kill -STOP "$server"
rounds "a stopped sound server"
kill -CONT "$server"

# The server stops while the tune plays: the stream stalls, is dropped, and
# the program looks for a new one, which hangs in its turn.
streams_are() { [ "$(pactl list sink-inputs | grep -c 'media.name = "whiteout"')" = "$1" ]; }
for stopped_for in 0.5 2.5; do
    start_program
    wait_for_main_window 320 320
    click
    wait_until 10 streams_are 1 || fail "no audio stream after the click"
    kill -STOP "$server"
    sleep "$stopped_for"
    milliseconds=$(close_window "$MAIN")
    kill -CONT "$server"
    if ! [[ $milliseconds =~ ^[0-9]+$ ]] || [ "$milliseconds" -gt $END_BOUND_MS ]; then
        fail "closing ${stopped_for} s after the server stopped mid-tune took $milliseconds ms"
    fi
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "closing after the server stopped mid-tune: status $EXIT_STATUS"
    pass "the server stopped mid-tune: closed ${stopped_for} s later in $milliseconds ms"
done
wait_until 5 streams_are 0 || fail "a stream outlived its program"

# The server is killed mid-tune and started again, as a restart of the
# session's sound server does.
ticks="$E2E_WORK/ticks"
export WHITEOUT_FLUID_TICKS_FILE=$ticks
LD_PRELOAD=$FLUID_TRACE start_program
wait_for_main_window 320 320
click
wait_until 10 streams_are 1 || fail "no audio stream after the click"
sleep 4
kill -KILL "$server"
wait "$server" 2>/dev/null
killed=$(now_ms)
sleep 3
restarted=$(now_ms)
start_null_sink S || fail "the private PulseAudio server did not start again"
recording="$E2E_WORK/after-restart.raw"
start_helper sh -c "exec parec -d S.monitor --format=s16le --rate=$RATE --channels=$CHANNELS >'$recording'"
wait_until 10 streams_are 1 || fail "the stream did not come back within 10 s of the server's restart"
back=$(now_ms)
sleep 4
program_ended && fail "the program ended after the server's restart"

# Where each block of samples starts, against the clock: the first block the
# new stream asks for starts where the tune would be had it played on. (A new
# stream on PulseAudio's null sink then waits up to a second for its second
# request, a pause the server makes, not the program; it shows as the lag
# reported.)
read -r error_ms lag_ms peak <<<"$(python3 - "$ticks" "$killed" "$restarted" "$TICKS_PER_SECOND" "$recording" <<'EOF'
import array, statistics, sys
path, killed, restarted, rate, recording = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
blocks = [tuple(map(int, line.split())) for line in open(path)]
# Time, position, frames, thread.
def start(block):
    # When the tune would have started, had it played on without a break.
    return block[0] - block[1] * 1000 / rate
before = [start(b) for b in blocks if b[0] < killed - 200 and b[1] > 0]
# While no stream pulls, the sequencer's own thread renders the tune into
# nothing; the first block another thread renders is the new stream's.
silent = {b[3] for b in blocks if killed + 300 < b[0] < restarted - 300}
returned = [b for b in blocks if b[0] > killed + 300 and b[3] not in silent]
if not before or not returned:
    print("none %d/%d/%d/%d 0" % (len(blocks), len(before), len(silent), len(returned)))
    sys.exit()
later = [start(b) for b in blocks if b[0] > returned[0][0] + 2000]
data = open(recording, "rb").read()
samples = array.array("h", data[: len(data) - len(data) % 2])
base = statistics.median(before)
print(round(start(returned[0]) - base), round(statistics.median(later) - base) if later else 0,
      max((abs(s) for s in samples), default=0))
EOF
)"
[ "$error_ms" != none ] ||
    fail "no blocks of samples logged before the kill, or from a new stream after the restart (all/before/silent/new: $lag_ms)"
[ "${error_ms#-}" -le 500 ] || fail "after the restart the tune is ${error_ms} ms off the clock"
[ "$peak" -ge $TUNE_PEAK ] || fail "the restarted server hears nothing of the tune (peak $peak)"
pass "server killed mid-tune and restarted 3 s later: stream back $((back - restarted)) ms after the server was started again, ${error_ms} ms off the clock (${lag_ms} ms after the server's first pause), heard (peak $peak)"

milliseconds=$(close_window "$MAIN")
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "closing after the restart: status $EXIT_STATUS"
[ -z "$(program_output)" ] || fail "the program printed: $(program_output | head -3)"
