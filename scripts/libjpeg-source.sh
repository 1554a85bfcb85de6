#!/bin/bash
# Prints the folder of Debian's libjpeg-turbo source under DIR, fetching it
# there the first time through a private apt configuration, so the machine's
# own sources stay as they are. The cross builds compile libjpeg from it.
#
#   scripts/libjpeg-source.sh DIR
set -euo pipefail

deps_dir=${1:?usage: libjpeg-source.sh DIR}

if ! ls -d "$deps_dir"/src/libjpeg-turbo-*/ >/dev/null 2>&1; then
    apt_dir=$deps_dir/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$deps_dir/src"
    : >"$apt_dir/sources.list"
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources.list.d/debian-src.sources"
    cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
EOF
    APT_CONFIG=$apt_dir/apt.conf apt-get update -qq
    (cd "$deps_dir/src" && APT_CONFIG=$apt_dir/apt.conf apt-get source -qq libjpeg-turbo >/dev/null 2>&1)
fi
ls -d "$deps_dir"/src/libjpeg-turbo-*/ | head -1
