#!/bin/bash
# Repaints as a person sees them: a window laid over the piece and taken away
# again, and the piece unmapped and mapped again, bring back the picture inside
# a shimmering border, and the dots drawn before are gone.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_start "${1:-}"
command -v xmessage >/dev/null || fail "xmessage is not installed (see scripts/setup-debian.sh)"

readonly CLIENT=320
readonly PICTURE="$E2E_WORK/run/[]/sketch5421365.jpg"

start_program
wait_for_main_window $CLIENT $CLIENT
read_geometry "$MAIN"
reference="$E2E_WORK/reference.rgb"
convert "$PICTURE" -crop ${CLIENT}x$CLIENT+0+0 +repage -depth 8 "rgb:$reference" ||
    fail "ImageMagick cannot decode $PICTURE"

shot_shows_picture()
{
    screenshot "$MAIN" "$E2E_WORK/shot.rgb"
    python3 "$E2E_DIR/pixels.py" noise "$E2E_WORK/shot.rgb" $CLIENT $CLIENT >"$E2E_WORK/why.log" &&
        python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/shot.rgb" "$reference" $CLIENT $CLIENT >"$E2E_WORK/why.log"
}

# A black window over the middle of the piece, shown, then gone.
cover_and_uncover()
{
    xmessage -geometry 200x200+$((X + 60))+$((Y + 60)) -bg black -fg black cover 2>/dev/null &
    local cover=$!
    wait_until 5 xdotool search --onlyvisible --class Xmessage >/dev/null 2>&1 || fail "the cover never showed"
    kill "$cover"
    wait "$cover" 2>/dev/null
}

wait_until 10 shot_shows_picture || fail "no picture in a shimmering border: $(cat "$E2E_WORK/why.log")"
cover_and_uncover
wait_until 5 shot_shows_picture || fail "after a window covered it: $(cat "$E2E_WORK/why.log")"
if ! xdotool windowunmap --sync "$MAIN" || ! xdotool windowmap --sync "$MAIN"; then
    fail "could not unmap and map the window"
fi
wait_until 5 shot_shows_picture || fail "after it was mapped again: $(cat "$E2E_WORK/why.log")"
pass "uncovered and mapped again, the picture shows in a shimmering border"

# A tick rewrites the title in one burst: right after one, 2.3 s pass
# without a new dot.
cp "$E2E_WORK/shot.rgb" "$E2E_WORK/before.rgb"
stdbuf -oL xprop -spy -id "$MAIN" _NET_WM_NAME >"$E2E_WORK/titles" 2>/dev/null &
HELPER_PIDS+=($!)
xdotool mousemove --window "$MAIN" 160 160 click --delay 0 1
dots_shown()
{
    screenshot "$MAIN" "$E2E_WORK/dots.rgb"
    python3 "$E2E_DIR/pixels.py" dots "$E2E_WORK/before.rgb" "$E2E_WORK/dots.rgb" $CLIENT $CLIENT >/dev/null
}
wait_until 15 dots_shown || fail "no dots after the click"
titles() { wc -l <"$E2E_WORK/titles"; }
changes=$(titles)
new_titles() { [ "$(titles)" -gt "$changes" ]; }
wait_until 5 new_titles || fail "the ticks stopped"
# The tick's dot is drawn in the same handler as its titles.
wait_until 5 dots_shown || fail "no dot after a tick"
changes=$(titles)
cover_and_uncover
# Every dot is gone once the inside is again exactly what it was before the
# click, in a border of other noise.
dots_gone()
{
    screenshot "$MAIN" "$E2E_WORK/uncovered.rgb"
    python3 "$E2E_DIR/pixels.py" shimmer "$E2E_WORK/before.rgb" "$E2E_WORK/uncovered.rgb" $CLIENT $CLIENT \
        >"$E2E_WORK/why.log"
}
wait_until 2 dots_gone || fail "the dots did not all go with the repaint: $(cat "$E2E_WORK/why.log")"
[ "$(titles)" = "$changes" ] || fail "a tick came while the window was covered; too slow a machine"
pass "the dots are gone after the repaint"
