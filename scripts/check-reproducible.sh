#!/bin/bash
# Checks that a release can be rebuilt to the same bytes: runs
# scripts/release.sh here (reusing what build/ holds), then again from a fresh
# clone of the same commit in another folder, with nothing shared but the
# downloaded libjpeg source and no compiler cache, and compares the two
# SHA256SUMS. On a difference it names the files that differ.
#
#   scripts/check-reproducible.sh [FOLDER]   the clone goes to FOLDER
#                                            (default build/reproduce)
#   scripts/check-reproducible.sh --packages only print the Debian packages it
#                                            installs beside the builds' own
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# git makes the clone; the builds install the rest.
[ "${1:-}" = --packages ] && echo git && exit 0
"$source_dir/scripts/install-packages.sh" git
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
dist_dir=${WHITEOUT_DIST_DIR:-$source_dir/dist}
work=${1:-$build_root/reproduce}

if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
    echo "check-reproducible: commit the changes first; a clone only has what is committed" >&2
    exit 1
fi
commit=$(git -C "$source_dir" rev-parse HEAD)

"$source_dir/scripts/release.sh"
echo "check-reproducible: first build done in $SECONDS s; the second, from a clone in $work"
first=$SECONDS

# Another path, a later time, its own builds from scratch.
rm -rf "$work"
mkdir -p "$work"
git clone --quiet --no-hardlinks "$source_dir" "$work/whiteout"
git -C "$work/whiteout" checkout --quiet --detach "$commit"
for deps in windows-deps web-deps; do
    if [ -d "$build_root/$deps/src" ]; then
        mkdir -p "$work/whiteout/build/$deps"
        cp -R "$build_root/$deps/src" "$work/whiteout/build/$deps/"
    fi
done
(
    unset WHITEOUT_BUILD_DIR WHITEOUT_DIST_DIR
    CCACHE_DISABLE=1 "$work/whiteout/scripts/release.sh"
)

echo "check-reproducible: second build done in $((SECONDS - first)) s"

if cmp -s "$dist_dir/SHA256SUMS" "$work/whiteout/dist/SHA256SUMS"; then
    echo "Reproducible: $work/whiteout/dist holds the same bytes as $dist_dir"
    exit 0
fi
echo "check-reproducible: the second build differs:" >&2
diff "$dist_dir/SHA256SUMS" "$work/whiteout/dist/SHA256SUMS" >&2 || true
exit 1
