# shellcheck shell=bash
# The end-to-end helpers for the Windows build: whiteout.exe runs under Wine,
# in a fresh prefix of the test's own, on a private X server. Wine draws the
# window frames itself, so every window sits exactly where the program put it
# and no window manager is needed. Source it, then call wine_start EXE PROBE.

# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

PROBE=""

wine_cleanup()
{
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    e2e_cleanup
}
trap wine_cleanup EXIT

# wine_start EXE PROBE: a fresh X server and Wine prefix, and a folder laid out
# as the Windows zip unpacks: the exe beside the demo folder "[]".
wine_start()
{
    PROGRAM=${1:-} PROBE=${2:-}
    [ -f "$PROGRAM" ] && [ -f "$PROBE" ] || fail "usage: $0 PATH_TO_WHITEOUT_EXE PATH_TO_PROBE_EXE"
    command -v wine >/dev/null || fail "wine is not installed (see scripts/build-windows.sh)"
    require_tools
    E2E_WORK=$(mktemp -d)
    mkdir "$E2E_WORK/run"
    cp -R "$SOURCE_DIR/demo/." "$E2E_WORK/run/"
    cp "$PROGRAM" "$E2E_WORK/run/whiteout.exe"
    start_xvfb
    export WINEPREFIX="$E2E_WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
        fail "could not make a Wine prefix"
    # Japanese in the error box needs a font that has it.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f >/dev/null 2>&1
}

# What follows replaces e2e/lib.sh's three ways of reaching the program
# (start_program, program_windows, main_window_or_exit) with Wine's.

# Starts the program in its folder, with Wine tracing its multimedia command
# strings to a file. Returns once it shows a window (or has ended).
start_program()
{
    (cd "$E2E_WORK/run" && WINEDEBUG=-all,trace+mci exec wine whiteout.exe >"$E2E_WORK/stdout" 2>"$E2E_WORK/mci.log" </dev/null) &
    track_program $!
    wait_until 30 program_has_window_or_ended
}

program_has_window_or_ended()
{
    program_has_window || program_ended
}

program_windows()
{
    xdotool search --onlyvisible --class whiteout.exe 2>/dev/null
}

# The command strings the program sent, one a line, in order. Wine's trace
# writes a backslash as two, and also shows the open it tries by itself when
# a command names an alias that is not open.
sent_commands()
{
    sed -n 's/^.*trace:mci:mciSendStringW (L"\([^"]*\)".*$/\1/p' "$E2E_WORK/mci.log" |
        sed 's/\\\\/\\/g' | grep -v '^open midifile wait$'
}

# What error boxes show now: "caption<TAB>text", one a line.
error_boxes()
{
    (cd "$E2E_WORK/run" && wine "$PROBE" boxes 2>/dev/null) | tr -d '\r'
}

# Sets MAIN to the program's main window: the one large enough to hold the
# 320x320 client area. Error boxes are smaller; each is added to BOXES_SEEN.
main_window_or_exit()
{
    local window
    program_ended && return 0
    for window in $(program_windows); do
        read_geometry "$window" || continue
        if [ "$WIDTH" -ge 320 ] && [ "$HEIGHT" -ge 320 ]; then
            MAIN=$window
            return 0
        fi
        [[ " ${BOXES_SEEN[*]} " == *" $window "* ]] || BOXES_SEEN+=("$window")
    done
    return 1
}

wait_for_main()
{
    MAIN=""
    wait_until 30 main_window_or_exit
    [ -n "$MAIN" ] || fail "no main window appeared (program ended: $(program_ended && echo yes || echo no))"
}
