#!/bin/bash
# Builds every artefact of a release into dist/, with their SHA-256 sums in
# dist/SHA256SUMS:
#
#   whiteout_<version>_amd64.deb     the Debian 12 package
#   whiteout_<version>_arm64.deb     the same, cross-built for arm64 boards
#   whiteout-<version>-windows.zip   the Windows program beside its "[]" folder
#   whiteout-<version>-web.zip       the folder a web server serves
#   whiteout-<version>.html          the page as one file, where the web build makes it
#
# The version is the project's, in CMakeLists.txt. Another clone of the same
# commit, anywhere and at any time, writes the same bytes: every time stamp is
# the last commit's, and no path of the checkout is built in
# (scripts/reproducible.sh); scripts/check-reproducible.sh proves it.
#
# It reuses what the build scripts left in build/ before; WHITEOUT_BUILD_DIR
# and WHITEOUT_DIST_DIR put the builds and dist/ elsewhere.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
dist_dir=${WHITEOUT_DIST_DIR:-$source_dir/dist}
# shellcheck source=scripts/reproducible.sh
source "$source_dir/scripts/reproducible.sh"

version=$(sed -n 's/^project(whiteout VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt's project()" >&2; exit 1; }
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    echo "release: the checkout has uncommitted changes; no clone of a commit rebuilds these bytes" >&2
fi

"$source_dir/scripts/package-debian.sh"
"$source_dir/scripts/package-debian.sh" --arch arm64
"$source_dir/scripts/build-windows.sh"
"$source_dir/scripts/build-web.sh"

rm -rf "$dist_dir"
mkdir -p "$dist_dir"
native=$(dpkg --print-architecture)
cp "$build_root/package/whiteout_${version}_$native.deb" "$build_root/package-arm64/whiteout_${version}_arm64.deb" \
    "$dist_dir/"
cp "$build_root/windows/whiteout-windows.zip" "$dist_dir/whiteout-$version-windows.zip"
# The served folder unpacks into a folder of its own.
web_stage=$build_root/release-web
rm -rf "$web_stage"
mkdir -p "$web_stage"
cp -R "$build_root/web" "$web_stage/whiteout-web"
reproducible_zip "$web_stage/whiteout-web" "$dist_dir/whiteout-$version-web.zip"
if [ -f "$build_root/web/whiteout.html" ]; then
    cp "$build_root/web/whiteout.html" "$dist_dir/whiteout-$version.html"
fi
chmod 644 "$dist_dir"/*
(cd "$dist_dir" && export LC_ALL=C && sha256sum -- whiteout* >SHA256SUMS)
echo "Wrote $dist_dir:"
cat "$dist_dir/SHA256SUMS"
