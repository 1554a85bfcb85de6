#!/bin/sh
# Installs what cross-building whiteout for arm64 and running it here under
# qemu-user needs: Debian's arm64 architecture added to dpkg, the cross
# compilers, qemu-user-static and the arm64 -dev packages beside the amd64
# ones. Safe to run again: when everything is present it changes nothing and
# prints nothing.
#
#   scripts/setup-arm64.sh              install them
#   scripts/setup-arm64.sh --packages   only print the package names
set -eu

native=$(dpkg --print-architecture)
# The -dev packages the program links with, for arm64, and the X11 plugin Qt
# loads when the arm64 program runs here. FluidSynth's pulls in
# a JACK: the native one would take JACK 1's libjack-dev, which cannot be
# installed for two architectures at once, and apt would then quietly remove
# the native libfluidsynth-dev to make room. JACK 2's is multi-arch, so both
# get it, together with both FluidSynths.
packages="crossbuild-essential-arm64 qemu-user-static
    libjack-jackd2-dev:$native libjack-jackd2-dev:arm64
    libfluidsynth-dev:$native libfluidsynth-dev:arm64
    qt6-base-dev:arm64 libgl-dev:arm64 libxcb1-dev:arm64 libjpeg62-turbo-dev:arm64 libpulse-dev:arm64
    libgtest-dev:arm64 libbenchmark-dev:arm64
    qt6-qpa-plugins:arm64"

if [ "${1:-}" = --packages ]; then
    echo $packages
    exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64 && [ "$native" != arm64 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Adding the arm64 architecture to dpkg"
    $sudo dpkg --add-architecture arm64
fi
# shellcheck disable=SC2086
exec "$(dirname "$0")/install-packages.sh" $packages
