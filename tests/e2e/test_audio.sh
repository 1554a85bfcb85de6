#!/bin/bash
# The tune, heard as a person would: the program runs with its own PulseAudio
# server whose only sink records nothing but what is played. Before the click
# there is silence and no stream at all; after it, the tune; closing the window
# while it plays ends the program cleanly, and it prints nothing throughout.
# All that holds twice: with the program talking to the server itself, and,
# where it finds no server of its own, through ALSA's default device.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

for tool in pulseaudio pactl parec; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/setup-debian.sh)"
done

readonly RATE=44100 CHANNELS=2 SILENT_PEAK=2 TUNE_PEAK=300

start_null_sink S || fail "the private PulseAudio server did not start"
# ALSA's default device leads to the same server, for the second round.
printf 'pcm.!default { type pulse server "%s" }\nctl.!default { type pulse server "%s" }\n' \
    "$PULSE_SERVER" "$PULSE_SERVER" >"$E2E_WORK/asoundrc"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$E2E_WORK/asoundrc"

streams()
{
    pactl list short sink-inputs | wc -l
}

streams_are()
{
    [ "$(streams)" = "$1" ]
}

# round ROUTE: one run of the program, from start to a close during the tune.
round()
{
    local route=$1 recording recorder program_server stream_name bytes_before peaks before after milliseconds
    recording="$E2E_WORK/monitor-$route.raw"
    start_helper sh -c "exec parec -d S.monitor --format=s16le --rate=$RATE --channels=$CHANNELS >'$recording'"
    recorder=${HELPER_PIDS[-1]}
    wait_until 5 test -s "$recording" || fail "$route: parec records nothing from the null sink"

    program_server=$PULSE_SERVER
    stream_name=whiteout
    if [ "$route" = alsa ]; then
        program_server=unix:$E2E_WORK/no-server
        stream_name="ALSA Playback"
    fi
    PULSE_SERVER=$program_server start_program
    wait_for_main_window 320 320
    sleep 2 # Time for the SoundFont to load behind the window, and silence on record.
    streams_are 0 || fail "$route: an audio stream exists before the click"
    bytes_before=$(stat -c %s "$recording")
    xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
    wait_until 5 streams_are 1 || fail "$route: no audio stream after the click"
    pactl list sink-inputs | grep -qF "media.name = \"$stream_name\"" ||
        fail "$route: the stream is not the one expected: $(pactl list sink-inputs | grep -F media.name)"
    pass "$route: no stream before the click, one after it"
    sleep 8
    program_ended && fail "$route: the program ended while the tune played"

    # Peaks of 16-bit samples: before the click, and from 1 s to 7 s after it.
    peaks=$(python3 - "$recording" "$bytes_before" $((RATE * CHANNELS * 2)) <<'EOF'
import array, sys
data = open(sys.argv[1], "rb").read()
before, per_second = int(sys.argv[2]), int(sys.argv[3])
def peak(start, end):
    samples = array.array("h", data[start - start % 4:end - end % 4])
    return max((abs(s) for s in samples), default=-1)
print(peak(0, before), peak(before + per_second, before + 7 * per_second))
EOF
    )
    read -r before after <<<"$peaks"
    [ "$before" -ge 0 ] && [ "$before" -le $SILENT_PEAK ] || fail "$route: not silent before the click (peak $before)"
    [ "$after" -ge $TUNE_PEAK ] || fail "$route: the tune is not heard after the click (peak $after)"
    pass "$route: silence before the click (peak $before), the tune after it (peak $after)"

    milliseconds=$(close_window "$MAIN")
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "$route: closing during the tune ended the program with status $EXIT_STATUS ($milliseconds ms)"
    wait_until 5 streams_are 0 || fail "$route: the audio stream outlived the program"
    [ -z "$(program_output)" ] || fail "$route: the program printed: $(program_output | head -3)"
    pass "$route: closed during the tune in $milliseconds ms, stream gone, nothing printed"
    kill "$recorder"
}

round direct
round alsa
