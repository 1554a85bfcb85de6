#!/bin/bash
# The Windows build under Wine, looked at as a person would: the window where
# the program puts it, a 320x320 client area with a shimmering pale border
# around the picture, an empty title; a click starts the ticks on their
# 2300-ms grid although Wine has no MIDI device; closing ends the program with
# status 0 after the tune was stopped and closed.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
wine_start "${1:-}" "${2:-}"

readonly CLIENT=320 TICK=2300 SLACK=300
readonly SCREEN_WIDTH=800 SCREEN_HEIGHT=600

start_program
wait_for_main
[ ${#BOXES_SEEN[@]} = 0 ] || fail "an error box came up although the demo files are there: $(error_boxes)"

read_geometry "$MAIN"
[ "$X,$Y" = "263,135" ] || fail "the window's outer corner is at ($X,$Y), expected (263,135)"
pass "outer corner at ($X,$Y), frame ${WIDTH}x$HEIGHT"

value=$(window_property "$MAIN" WM_NAME)
case $value in none | "STRING " | "UTF8_STRING " | "COMPOUND_TEXT ") ;; *) fail "the title is not empty: $value" ;; esac
pass "title empty"

# Each shot is compared with the one before, until the pale ring has changed
# between them: the first noise pass may not have run yet when the window maps.
import -window root -depth 8 "rgb:$E2E_WORK/first.rgb" 2>/dev/null
shots_show_ring()
{
    import -window root -depth 8 "rgb:$E2E_WORK/second.rgb" 2>/dev/null
    python3 "$E2E_DIR/../wine/ring.py" "$E2E_WORK/first.rgb" "$E2E_WORK/second.rgb" \
        $SCREEN_WIDTH $SCREEN_HEIGHT $CLIENT >"$E2E_WORK/ring" 2>&1 && return 0
    mv "$E2E_WORK/second.rgb" "$E2E_WORK/first.rgb"
    return 1
}
wait_until 10 shots_show_ring || fail "$(cat "$E2E_WORK/ring")"
read -r client_x client_y <"$E2E_WORK/ring"
[ "$client_x" -ge 263 ] && [ "$client_y" -ge 135 ] &&
    [ $((client_x + CLIENT)) -le $((263 + WIDTH)) ] && [ $((client_y + CLIENT)) -le $((135 + HEIGHT)) ] ||
    fail "the shimmering ring at ($client_x,$client_y) is not inside the window"
pass "a ${CLIENT}x$CLIENT client area at ($client_x,$client_y) with a shimmering pale border"

convert -size ${SCREEN_WIDTH}x$SCREEN_HEIGHT -depth 8 "rgb:$E2E_WORK/second.rgb" \
    -crop ${CLIENT}x$CLIENT+$client_x+$client_y +repage -depth 8 "rgb:$E2E_WORK/client.rgb"
convert "$E2E_WORK/run/[]/sketch5421365.jpg" -crop ${CLIENT}x$CLIENT+0+0 +repage -background white \
    -extent ${CLIENT}x$CLIENT -depth 8 "rgb:$E2E_WORK/reference.rgb"
problem=$(python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/client.rgb" "$E2E_WORK/reference.rgb" $CLIENT $CLIENT) ||
    fail "$problem"
pass "the picture shows inside the border"

# Ticks change the title; one may leave it empty by chance, so a change is
# checked against the grid, not against the first tick alone.
title() { xprop -id "$MAIN" -notype WM_NAME 2>/dev/null; }
before=$(title)
xdotool mousemove $((client_x + 160)) $((client_y + 160)) click --delay 0 1
clicked=$(now_ms)
changes=()
while [ ${#changes[@]} -lt 2 ] && [ $(($(now_ms) - clicked)) -lt $((4 * TICK)) ]; do
    now=$(title)
    if [ "$now" != "$before" ]; then
        changes+=($(($(now_ms) - clicked)))
        before=$now
    fi
    sleep 0.02
done
[ ${#changes[@]} = 2 ] || fail "the title changed ${#changes[@]} times in $((4 * TICK)) ms after the click"
for at in "${changes[@]}"; do
    read -r _ off_grid < <(grid_offset "$at" $TICK)
    [ ${off_grid#-} -le $SLACK ] || fail "a title change came $at ms after the click, off the $TICK-ms grid"
done
pass "title changes at ${changes[*]} ms after the click, on the $TICK-ms grid"

milliseconds=$(close_window "$MAIN")
[ "$milliseconds" != timeout ] || fail "the program did not end within 5 s of a close request"
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "the program ended with status $EXIT_STATUS"
pass "closed in $milliseconds ms with status 0"

commands=$(sent_commands | tr '\n' '|')
expected='open []\;;;;;.mid type sequencer alias midifile|play midifile|stop midifile|close midifile|'
[ "$commands" = "$expected" ] || fail "command strings sent: $commands"
pass "command strings: open, play, stop, close"
