#!/bin/sh
# Installs every Debian package that building, running and testing whiteout
# on Linux needs. Safe to run again: when everything is present it changes
# nothing and prints nothing. The Windows build installs its own in
# scripts/build-windows.sh. With --packages it only prints their names.
set -eu

only_list=false
[ "${1:-}" = --packages ] && only_list=true
set -- \
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
    qt6-base-dev libgl-dev libxcb1-dev libjpeg62-turbo-dev libgtest-dev libbenchmark-dev \
    libfluidsynth-dev libpulse-dev fluid-soundfont-gm \
    xvfb xauth x11-utils xdotool openbox imagemagick fonts-ipafont-gothic \
    pulseaudio pulseaudio-utils sox libasound2-plugins \
    g++-mingw-w64-x86-64-posix \
    ffmpeg \
    devscripts procps python3 \
    dpkg-dev lintian desktop-file-utils appstream debootstrap zstd
$only_list && echo "$@" && exit 0
exec "$(dirname "$0")/install-packages.sh" "$@"
