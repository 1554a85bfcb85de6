#!/bin/bash
# Builds whiteout's Debian package: installs what is missing, makes a release
# build of its own, checks the menu entry and the AppStream metadata, packs
# with CPack and has lintian look at the result, which fails on any error.
# Writes build/package/whiteout_<version>_<arch>.deb and prints its path last.
# The same sources give the same bytes (scripts/reproducible.sh).
#
#   scripts/package-debian.sh               for this machine (amd64)
#   scripts/package-debian.sh --arch arm64  cross-built for arm64, with its
#                                           dependencies computed for arm64,
#                                           in build/package-arm64
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WHITEOUT_BUILD_DIR:-$source_dir/build}
# shellcheck source=scripts/reproducible.sh
source "$source_dir/scripts/reproducible.sh"

arch=$(dpkg --print-architecture)
if [ "${1:-}" = --arch ]; then
    arch=${2:?usage: package-debian.sh [--arch arm64]}
fi
cross=()
case $arch in
$(dpkg --print-architecture))
    package_dir=$build_dir/package
    ;;
arm64)
    package_dir=$build_dir/package-arm64
    cross=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake")
    ;;
*)
    echo "package-debian: cannot build for \"$arch\"; only for $(dpkg --print-architecture) and arm64" >&2
    exit 2
    ;;
esac

"$source_dir/scripts/setup-debian.sh"
[ ${#cross[@]} = 0 ] || "$source_dir/scripts/setup-arm64.sh"

cmake -S "$source_dir" -B "$package_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cross[@]}" \
    -DCMAKE_INSTALL_PREFIX=/usr -DWHITEOUT_TESTS=OFF -DWHITEOUT_REPRODUCIBLE=ON >/dev/null
cmake --build "$package_dir"

desktop-file-validate "$package_dir/packaging/org.example.whiteout.desktop"
appstreamcli validate --no-net "$source_dir/packaging/org.example.whiteout.metainfo.xml"

rm -f "$package_dir"/whiteout_*.deb
# dpkg-shlibdeps finds the libraries, and the packages that hold them, of the
# architecture it is told the program is for.
(cd "$package_dir" && DEB_HOST_ARCH=$arch cpack -G DEB >cpack.log 2>&1) ||
    { cat "$package_dir/cpack.log" >&2; exit 1; }
debs=("$package_dir"/whiteout_*_"$arch".deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package-debian: CPack made no single package for $arch" >&2
    exit 1
fi

status=0
report=$(lintian --fail-on error "${debs[0]}" 2>&1) || status=$?
# It grumbles when run as root, which is how this usually runs.
grep -v '^running with root privileges' <<<"$report" >&2 || true
[ $status = 0 ] || { echo "package-debian: lintian found errors" >&2; exit 1; }
echo "${debs[0]}"
