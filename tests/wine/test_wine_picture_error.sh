#!/bin/bash
# Without the picture file the Windows build shows exactly one error box,
# naming the file, before its window; after OK the window shows the built-in
# picture and runs on.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
wine_start "${1:-}" "${2:-}"

readonly CLIENT=320
rm "$E2E_WORK/run/[]/sketch5421365.jpg"

start_program
box_up() { [ -n "$(error_boxes)" ]; }
wait_until 30 box_up || fail "no error box came up without the picture file"
boxes=$(error_boxes)
expected=$'whiteout\tファイル []\\sketch5421365.jpg は開けません.'
[ "$boxes" = "$expected" ] || fail "error boxes: $boxes"
main_window_or_exit && [ -n "$MAIN" ] && fail "the window showed before the error box was dismissed"
pass "one error box before the window: ${boxes/$'\t'/: }"

for window in $(program_windows); do
    xdotool key --window "$window" Return 2>/dev/null
done
wait_for_main
[ -z "$(error_boxes)" ] || fail "another error box came up: $(error_boxes)"

# The built-in picture fills the client area; the border shimmers around it.
read_geometry "$MAIN"
shot_matches()
{
    import -window root -depth 8 "rgb:$E2E_WORK/screen.rgb" 2>/dev/null &&
        convert -size 800x600 -depth 8 "rgb:$E2E_WORK/screen.rgb" \
            -crop ${CLIENT}x$CLIENT+$((X + (WIDTH - CLIENT) / 2))+$((Y + HEIGHT - CLIENT - (WIDTH - CLIENT) / 2)) \
            +repage -depth 8 "rgb:$E2E_WORK/client.rgb" &&
        python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/client.rgb" "$E2E_WORK/builtin.rgb" $CLIENT $CLIENT \
            >"$E2E_WORK/picture.log"
}
convert "$SOURCE_DIR/resources/builtin-sketch.jpg" -depth 8 "rgb:$E2E_WORK/builtin.rgb"
wait_until 10 shot_matches || fail "$(cat "$E2E_WORK/picture.log")"
pass "then the window with the built-in picture"

milliseconds=$(close_window "$MAIN")
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "the program ended with status $EXIT_STATUS after $milliseconds ms"
# Start-up ended at the picture: the tune was never opened, but stop and close are still sent.
commands=$(sent_commands | tr '\n' '|')
[ "$commands" = 'stop midifile|close midifile|' ] || fail "command strings sent: $commands"
pass "closed with status 0; only stop and close were sent"
