#!/bin/bash
# The Debian package as a person meets it: installed with apt into a clean
# Debian 12, started the way its menu entry starts it, it shows the demo
# picture in its one window, finds its tune, and leaves nothing behind when
# purged. Usage: test_install.sh [PACKAGE.deb] (without one it builds it).
#
# The clean system is tests/package/debian-root.sh's. It needs root, for
# debootstrap, chroot and mounts.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "needs root (debootstrap, chroot, mount)"
    exec sudo --preserve-env=WHITEOUT_BUILD_DIR,WHITEOUT_DEBIAN_MIRROR "$0" "$@"
fi

readonly CLIENT=320
# shellcheck source-path=SCRIPTDIR source=debian-root.sh
source "$(dirname "$0")/debian-root.sh"
trap 'e2e_cleanup; release_root' EXIT

# Desktop entry keys as the desktop reads them: the main group only.
desktop_key()
{
    awk -F= -v key="$2" '/^\[/ { main = ($0 == "[Desktop Entry]") }
        main && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Some sound in the first megabyte the tune was played into.
tune_played()
{
    [ -n "$(head -c 1000000 "$E2E_WORK/tune.raw" 2>/dev/null | tr -d '\0' | head -c 1)" ]
}

deb=${1:-}
if [ -z "$deb" ]; then
    "$SOURCE_DIR/scripts/package-debian.sh" >/dev/null || fail "the package did not build"
    debs=("$BUILD_DIR"/package/whiteout_*.deb)
    deb=${debs[0]}
fi
[ -f "$deb" ] || fail "no package at $deb"
require_tools
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed (see scripts/setup-debian.sh)"

started=$(now_ms)
enter_root
pass "clean $SUITE system ready in $(seconds_since "$started") s"

started=$(now_ms)
cp "$deb" "$ROOT/tmp/whiteout.deb" || fail "cannot copy $deb into $ROOT"
in_root apt-get update -qq >"$CACHE_DIR/apt.log" 2>&1 || fail "apt-get update: $(tail -3 "$CACHE_DIR/apt.log")"
pass "apt-get update in $(seconds_since "$started") s"
started=$(now_ms)
# Without recommends: the package's own dependencies must be enough.
in_root apt-get install -y -q --no-install-recommends /tmp/whiteout.deb >"$CACHE_DIR/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -5 "$CACHE_DIR/apt.log")"
in_root apt-get autoclean -qq >/dev/null 2>&1
rm "$ROOT/tmp/whiteout.deb"
# shellcheck disable=SC2016 # dpkg-query's format, not the shell's
pass "installed with apt in $(seconds_since "$started") s ($(in_root dpkg-query -W -f='${binary:Package}\n' | wc -l) packages in all)"

entry=$ROOT/usr/share/applications/org.example.whiteout.desktop
[ -f "$entry" ] || fail "no desktop entry at ${entry#"$ROOT"}"
desktop-file-validate "$entry" || fail "the installed desktop entry does not validate"
command=$(desktop_key "$entry" Exec)
folder=$(desktop_key "$entry" Path)
[[ $command =~ ^/[^[:space:]%]+$ ]] || fail "Exec is \"$command\", expected an absolute path and no arguments"
[ -x "$ROOT$command" ] || fail "Exec names $command, which is not installed"
[ -d "$ROOT$folder" ] || fail "Path names $folder, which is not installed"
icon=$ROOT/usr/share/icons/hicolor/16x16/apps/$(desktop_key "$entry" Icon).png
[ "$(convert "$icon" -format '%w×%h %[fx:maxima.a]' info: 2>/dev/null)" = "16×16 0" ] ||
    fail "the menu icon ${icon#"$ROOT"} is not a fully transparent 16×16 picture"
pass "desktop entry: $command in $folder, blank 16×16 icon"

# The display comes from outside the clean system. The sound goes to a file
# there: ALSA's default device writes whatever is played into it.
E2E_WORK=$(mktemp -d "$ROOT/tmp/e2e.XXXXXX")
inside=${E2E_WORK#"$ROOT"}
start_xvfb
mkdir -p "$ROOT/tmp/.X11-unix"
mount_in_root --bind /tmp/.X11-unix "$ROOT/tmp/.X11-unix" || fail "cannot share the X socket with $ROOT"
printf 'pcm.!default { type file slave.pcm "null" file "%s/tune.raw" format "raw" }\n' "$inside" >"$E2E_WORK/asoundrc"

# chroot, env and sh each replace themselves, so the program keeps this id.
# shellcheck disable=SC2016 # expanded by the shell in the clean system
chroot "$ROOT" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games HOME=/root \
    LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$inside/asoundrc" \
    /bin/sh -c 'cd "$1" && exec "$2"' sh "$folder" "$command" \
    >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" </dev/null &
track_program $!

wait_for_main_window $CLIENT $CLIENT
[ ${#BOXES_SEEN[@]} = 0 ] || fail "an error box came up: the picture was not found from $folder"
[ "$(program_windows | wc -l)" = 1 ] || fail "$(program_windows | wc -l) windows, expected the main one only"
captioned=$(xdotool search --onlyvisible --name '^whiteout$' 2>/dev/null | grep -vx "$MAIN")
[ -z "$captioned" ] || fail "a window captioned \"whiteout\" besides the main one"
pass "one ${CLIENT}×$CLIENT window, no error box"

reference=$E2E_WORK/reference.rgb
convert "$ROOT$folder/[]/sketch5421365.jpg" -crop ${CLIENT}x$CLIENT+0+0 +repage -background white \
    -extent ${CLIENT}x$CLIENT -depth 8 "rgb:$reference" || fail "ImageMagick cannot decode the demo picture"
shows_demo_picture()
{
    screenshot "$MAIN" "$E2E_WORK/shot.rgb"
    python3 "$E2E_DIR/pixels.py" picture "$E2E_WORK/shot.rgb" "$reference" $CLIENT $CLIENT >"$E2E_WORK/picture.log"
}
wait_until 10 shows_demo_picture || fail "$(cat "$E2E_WORK/picture.log")"
pass "the demo picture shows"

# Only a tune played with a SoundFont makes a sound.
xdotool mousemove --window "$MAIN" $((CLIENT / 2)) $((CLIENT / 2)) click --delay 0 1
wait_until 10 tune_played || fail "no sound after the click: the tune or the SoundFont is missing"
pass "the tune plays after a click"

milliseconds=$(close_window "$MAIN")
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "the program ended with status $EXIT_STATUS ($milliseconds ms after a close request)"
pass "closed with status 0"

# Started where there is no picture, it says so in Japanese: some installed
# font covers every character of that text, and the box is up for a look.
box_text="ファイル []\\sketch5421365.jpg は開けません."
printf '<fontconfig><dir>%s/usr/share/fonts</dir><cachedir>%s/fc-cache</cachedir></fontconfig>\n' \
    "$ROOT" "$E2E_WORK" >"$E2E_WORK/fonts.conf"
charset=$(python3 -c 'import sys; print(" ".join(sorted({"%x" % ord(c) for c in sys.argv[1] if ord(c) > 0x7f})))' "$box_text")
font=$(FONTCONFIG_FILE=$E2E_WORK/fonts.conf fc-list ":charset=$charset" family | head -1)
[ -n "$font" ] || fail "no installed font has every character of \"$box_text\""
# A box is drawn once it shows an icon, text and a button: dozens of colours.
box_drawn()
{
    screenshot "$1" "$E2E_WORK/box.rgb"
    convert -size "${WIDTH}x$HEIGHT" -depth 8 "rgb:$E2E_WORK/box.rgb" "$CACHE_DIR/error-box.png" 2>/dev/null &&
        [ "$(convert "$CACHE_DIR/error-box.png" -format %k info:)" -ge 10 ]
}
# Called by wait_for_main_window while the box is up: once it is drawn, a shot of it.
shoot_box()
{
    read_geometry "$1" && wait_until 5 box_drawn "$1" && BOX_SHOT=1
}
ERROR_BOX_HOOK=shoot_box
BOX_SHOT=""
BOXES_SEEN=()
# shellcheck disable=SC2016 # expanded by the shell in the clean system
chroot "$ROOT" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/games HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    /bin/sh -c 'cd /tmp && exec "$1"' sh "$command" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" </dev/null &
track_program $!
wait_for_main_window $CLIENT $CLIENT
[ -n "$BOX_SHOT" ] || fail "no error box drawn where there is no picture"
close_window "$MAIN" >/dev/null
reap_program
[ "$EXIT_STATUS" = 0 ] || fail "after the error box, the program ended with status $EXIT_STATUS"
pass "the error box's text has a font ($font); the box is in ${CACHE_DIR#"$BUILD_DIR/"}/error-box.png"

in_root dpkg-query -L whiteout >"$E2E_WORK/files" || fail "dpkg knows no files of whiteout"
in_root apt-get purge -y -q whiteout >"$CACHE_DIR/apt.log" 2>&1 || fail "apt-get purge: $(tail -3 "$CACHE_DIR/apt.log")"
left=()
while read -r path; do
    [ "$path" = /. ] && continue
    if [ -L "$ROOT$path" ] || [ -e "$ROOT$path" ]; then
        # Directories other packages share stay; nothing else may.
        [ -d "$ROOT$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
    fi
done <"$E2E_WORK/files"
[ ${#left[@]} = 0 ] || fail "purged, yet still there: ${left[*]}"
pass "purged without a trace ($(grep -c . "$E2E_WORK/files") paths checked)"
