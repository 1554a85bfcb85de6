#!/bin/bash
# A click on the picture, watched in real time: the first title change comes
# about 2.3 s later, white dots appear, and 62 ticks later the window is white
# inside its shimmering border, its title empty, and nothing changes any more.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"

readonly CLIENT=320 PERIOD_MS=2300 TICKS=62
# How far a change may lie off the tick grid. Under an emulator (the arm64
# build under qemu-user) the program is slower to see the click and to draw:
# the grid must hold, the speed is not what is tested there.
slack_ms=150
[ -n "${WHITEOUT_E2E_EMULATED:-}" ] && slack_ms=500

start_program
wait_for_main_window $CLIENT $CLIENT

# Every change of the title, stamped in milliseconds by this shell as it
# arrives (now_ms starts no new process).
: >"$E2E_WORK/titles"
watch_titles()
{
    local line
    read -r line # the current value first: not a change
    while read -r line; do
        echo "$(now_ms) $line" >>"$E2E_WORK/titles"
    done
}
mkfifo "$E2E_WORK/spy"
xprop -spy -id "$MAIN" _NET_WM_NAME >"$E2E_WORK/spy" &
HELPER_PIDS+=($!)
watch_titles <"$E2E_WORK/spy" &
HELPER_PIDS+=($!)

# The picture as first painted. The border's noise can reach the window
# before the picture does (a slow start, as under an emulator, shows it), so
# the picture itself is waited for.
reference="$E2E_WORK/reference.rgb"
convert "$E2E_WORK/run/[]/sketch5421365.jpg" -crop ${CLIENT}x$CLIENT+0+0 +repage -background white \
    -extent ${CLIENT}x$CLIENT -depth 8 "rgb:$reference" || fail "ImageMagick cannot decode the demo picture"
painted()
{
    screenshot "$MAIN" "$E2E_WORK/before.rgb"
    python3 "$E2E_DIR/pixels.py" noise "$E2E_WORK/before.rgb" $CLIENT $CLIENT >/dev/null &&
        python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/before.rgb" "$reference" $CLIENT $CLIENT >/dev/null
}
wait_until 10 painted || fail "the window never showed the picture inside a noisy border"
xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
clicked=$(now_ms)

# A tick whose random title comes out empty changes nothing on the wire, so
# the first change may belong to a later tick: it must still sit on the grid.
wait_until 10 test -s "$E2E_WORK/titles" || fail "the title never changed after the click"
first=$(($(head -1 "$E2E_WORK/titles" | cut -d' ' -f1) - clicked))
read -r tick offset < <(grid_offset "$first" $PERIOD_MS)
if [ "$tick" -lt 1 ] || [ "$tick" -gt 3 ] || [ "${offset#-}" -gt "$slack_ms" ]; then
    fail "the first title change came $first ms after the click, not near a multiple of $PERIOD_MS ms"
fi
pass "first title change $first ms after the click (tick $tick, ${offset} ms off)"

dots_shown()
{
    screenshot "$MAIN" "$E2E_WORK/dots.rgb"
    python3 "$E2E_DIR/pixels.py" dots "$E2E_WORK/before.rgb" "$E2E_WORK/dots.rgb" $CLIENT $CLIENT >"$E2E_WORK/dots.log"
}
wait_until 15 dots_shown || fail "$(cat "$E2E_WORK/dots.log")"
pass "white dots on the picture"

end_ms=$((clicked + TICKS * PERIOD_MS))
# Real time is what this test is about: wait out the run.
sleep_until $((end_ms + 1000))
program_ended && fail "the program ended during the sequence"
screenshot "$MAIN" "$E2E_WORK/end.rgb"
problem=$(python3 "$E2E_DIR/pixels.py" white "$E2E_WORK/end.rgb" $CLIENT $CLIENT) || fail "after tick 62: $problem"
value=$(window_property "$MAIN" _NET_WM_NAME)
[ "$value" = "UTF8_STRING " ] || fail "the title after tick 62 is not empty: $value"
pass "white inside a shimmering border after tick 62, title empty"

sleep_until $((end_ms + 4000))
late=$(awk -v end="$end_ms" '$1 > end - 1000' "$E2E_WORK/titles" | wc -l)
[ "$late" = 0 ] || fail "$late title changes after tick 62"
changes=$(wc -l <"$E2E_WORK/titles")
pass "$changes title changes in all, none after tick 62"

# A tick sets the title many times over in one burst; each burst starts a
# whole number of ticks after the one before.
off_grid=$(awk -v period=$PERIOD_MS -v slack="$slack_ms" '
    NR > 1 && $1 - last > period / 2 {
        gap = $1 - start; off = gap - int((gap + period / 2) / period) * period
        if (off > slack || off < -slack) print gap
        start = $1 }
    NR == 1 { start = $1 }
    { last = $1 }' "$E2E_WORK/titles" | head -3 | tr '\n' ' ')
[ -z "$off_grid" ] || fail "a tick's title changes came off the $PERIOD_MS-ms grid: ${off_grid}ms after the tick before"
pass "each tick's title changes on the $PERIOD_MS-ms grid"

milliseconds=$(close_window "$MAIN")
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "the program ended with status $EXIT_STATUS ($milliseconds ms)"
pass "closed in $milliseconds ms"
