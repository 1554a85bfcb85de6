#!/bin/bash
# Records the piece offline into a 320×320 WebM (VP9 video, Opus sound): the
# real program on its headless backend, the picture clicked once, the tune
# rendered by its own sequencer from the click on. No display or sound card is
# needed, and the same seed gives the same frames.
#
#   scripts/record.sh [--seed N] [--click-at SECONDS] [--seconds SECONDS] OUT.webm
#
# --seed stands in for the time of day the program seeds its random source with
# (default 7); --click-at is when the picture is clicked (default 1); --seconds
# cuts the recording short (by default it ends 4 s after the 62nd tick).
# --recorder BINARY uses a recorder already built and installs nothing.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WHITEOUT_BUILD_DIR:-$source_dir/build}

usage() {
    echo "usage: scripts/record.sh [--seed N] [--click-at SECONDS] [--seconds SECONDS] OUT.webm" >&2
    exit 2
}

record_options=()
recorder=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seed | --click-at | --seconds)
            [ $# -ge 2 ] || usage
            record_options+=("$1" "$2")
            shift 2
            ;;
        --recorder)
            [ $# -ge 2 ] || usage
            recorder=$2
            shift 2
            ;;
        -*) usage ;;
        *)
            [ -z "$out" ] || usage
            out=$1
            shift
            ;;
    esac
done
[ -n "$out" ] || usage

if [ -z "$recorder" ]; then
    "$source_dir/scripts/setup-debian.sh"
    cmake -S "$source_dir" -B "$build_dir/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir/release" --target record
    recorder=$build_dir/release/tools/record
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 50 frames a second: the border changes every 60 ms and the ticks come every
# 2300 ms, both multiples of 20 ms, so with the click on a 20-ms step every
# change lands exactly on a frame. The recorder picks each frame's contents.
# Realtime VP9 keeps the two-minute encode to a few tens of seconds; the
# bit-exact flags leave encoder versions out of the file.
ffmpeg_quiet=(-nostdin -hide_banner -loglevel error -y)
"$recorder" "${record_options[@]}" --folder "$source_dir/demo" --fps 50 --video - --audio "$work/tune.wav" |
    ffmpeg "${ffmpeg_quiet[@]}" -f rawvideo -pix_fmt rgb24 -video_size 320x320 -framerate 50 -i - \
        -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 30 -b:v 0 -pix_fmt yuv420p -threads 2 \
        -fflags +bitexact -flags:v +bitexact "$work/video.webm"
ffmpeg "${ffmpeg_quiet[@]}" -i "$work/video.webm" -i "$work/tune.wav" -map 0:v -map 1:a -c:v copy \
    -c:a libopus -b:a 128k -fflags +bitexact -flags:a +bitexact "$work/out.webm"
mv "$work/out.webm" "$out"
echo "record.sh: wrote $out"
