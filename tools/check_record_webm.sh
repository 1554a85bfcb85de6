#!/bin/bash
# One short real encode through scripts/record.sh: a 320×320 WebM with VP9
# video and Opus sound of the asked length, and the same seed writes the same
# bytes.
#   check_record_webm.sh RECORDER
set -euo pipefail

recorder=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in first second; do
    "$source_dir/scripts/record.sh" --recorder "$recorder" --seed 7 --click-at 1 --seconds 4 "$work/$name.webm" \
        >/dev/null 2>&1
done
cmp "$work/first.webm" "$work/second.webm"

probe() { ffprobe -v error -show_entries "$1" -of csv=p=0 "$work/first.webm"; }
streams=$(probe stream=codec_type,codec_name,width,height | tr '\n' ' ')
[ "$streams" = "vp9,video,320,320 opus,audio " ] || { echo "streams: $streams" >&2; exit 1; }
duration=$(probe format=duration)
awk -v d="$duration" 'BEGIN { exit !(d >= 3.95 && d <= 4.1) }' || { echo "duration: $duration" >&2; exit 1; }
