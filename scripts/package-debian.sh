#!/bin/bash
# Builds whiteout's Debian package: installs what is missing, makes a release
# build of its own, checks the menu entry and the AppStream metadata, packs
# with CPack and has lintian look at the result, which fails on any error.
# Writes build/package/whiteout_<version>_<arch>.deb and prints its path last.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WHITEOUT_BUILD_DIR:-$source_dir/build}
package_dir=$build_dir/package

"$source_dir/scripts/setup-debian.sh"

cmake -S "$source_dir" -B "$package_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DWHITEOUT_TESTS=OFF >/dev/null
cmake --build "$package_dir"

desktop-file-validate "$package_dir/packaging/org.example.whiteout.desktop"
appstreamcli validate --no-net "$source_dir/packaging/org.example.whiteout.metainfo.xml"

rm -f "$package_dir"/whiteout_*.deb
(cd "$package_dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$package_dir/cpack.log" >&2; exit 1; }
debs=("$package_dir"/whiteout_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package-debian: CPack made no single package" >&2
    exit 1
fi

status=0
report=$(lintian --fail-on error "${debs[0]}" 2>&1) || status=$?
# It grumbles when run as root, which is how this usually runs.
grep -v '^running with root privileges' <<<"$report" >&2 || true
[ $status = 0 ] || { echo "package-debian: lintian found errors" >&2; exit 1; }
echo "${debs[0]}"
