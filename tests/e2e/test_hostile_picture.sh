#!/bin/bash
# Something other than a picture at the picture's path, as a person meets it:
# a pipe nobody writes to, or a 64 GB file of nothing. Either way one error
# box comes up at once, without the program reading the thing; SIGTERM then
# ends the program cleanly, and dismissing the box brings up the window with
# the built-in picture, which closes cleanly.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

readonly CLIENT=320
readonly PICTURE="$E2E_WORK/run/[]/sketch5421365.jpg"
readonly BUILT_IN="$E2E_WORK/built-in.rgb"
# Generous: the box comes up in well under a second on an idle machine, and
# reading the thing would take minutes or never end.
readonly BOX_SECONDS=10
# The program's whole peak resident size; a few dozen MB without the thing.
readonly MOST_KB=$((256 * 1024))

convert "$SOURCE_DIR/resources/builtin-sketch.jpg" -depth 8 "rgb:$BUILT_IN" ||
    fail "ImageMagick cannot decode the built-in picture"

border_is_noise()
{
    screenshot "$MAIN" "$E2E_WORK/shown.rgb"
    python3 "$E2E_DIR/pixels.py" noise "$E2E_WORK/shown.rgb" $CLIENT $CLIENT >/dev/null
}

# place WHAT: puts the thing at the picture's path.
place()
{
    rm -f "$PICTURE"
    case $1 in
    pipe) mkfifo "$PICTURE" ;;
    64GB) truncate -s 64G "$PICTURE" ;;
    esac || fail "cannot place a $1 at the picture's path"
}

# Starts the program and expects its first window, the error box, soon;
# leaves BOX set to it.
expect_a_box_at_once()
{
    local started elapsed peak
    started=$(now_ms)
    start_program
    elapsed=$(($(now_ms) - started))
    program_ended && fail "$CASE: the program ended at start-up: $(program_output | head -3)"
    BOX=$(program_windows | head -1)
    [ -n "$BOX" ] || fail "$CASE: no window came up ($elapsed ms)"
    [ "$elapsed" -le $((BOX_SECONDS * 1000)) ] || fail "$CASE: the error box took $elapsed ms"
    if read_geometry "$BOX" && [ "${WIDTH}x$HEIGHT" = "${CLIENT}x$CLIENT" ]; then
        fail "$CASE: the first window is the main window, not an error box"
    fi
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PROGRAM_PID/status")
    [ "${peak:-0}" -le $MOST_KB ] || fail "$CASE: the program grew to $peak kB"
    pass "$CASE: an error box after $elapsed ms, peak resident size $peak kB"
}

for thing in pipe 64GB; do
    CASE="$thing, SIGTERM at the box"
    place $thing
    expect_a_box_at_once
    kill -TERM "$PROGRAM_PID"
    wait_until 5 program_ended || fail "$CASE: still running 5 s after SIGTERM"
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "$CASE: exit status $EXIT_STATUS"
    [ -z "$(program_output)" ] || fail "$CASE: the program printed: $(program_output | head -3)"
    pass "$CASE: ended with status 0"

    CASE="$thing, the box dismissed"
    BOXES_SEEN=()
    expect_a_box_at_once
    wait_for_main_window $CLIENT $CLIENT
    [ ${#BOXES_SEEN[@]} = 1 ] || fail "$CASE: ${#BOXES_SEEN[@]} error boxes before the window, expected one"
    # Once the border is noise, the picture has been painted inside it.
    wait_until 10 border_is_noise || fail "$CASE: the border never became noise"
    problem=$(python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/shown.rgb" "$BUILT_IN" $CLIENT $CLIENT) ||
        fail "$CASE: $problem"
    milliseconds=$(close_window "$MAIN")
    [ "$milliseconds" != timeout ] || fail "$CASE: still running 5 s after a close request"
    reap_program
    [ "$EXIT_STATUS" = 0 ] || fail "$CASE: the program ended with status $EXIT_STATUS"
    pass "$CASE: the built-in picture, closed in $milliseconds ms with status 0"
done
