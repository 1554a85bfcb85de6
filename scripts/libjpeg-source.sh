#!/bin/bash
# Prints the folder of Debian's libjpeg-turbo source under DIR, fetching it
# there the first time through a private apt configuration, so the machine's
# own sources stay as they are. The cross builds compile libjpeg from it.
#
#   scripts/libjpeg-source.sh DIR
#
# The source comes from the Debian archives apt already uses here, whatever
# form its sources take (the one-line /etc/apt/sources.list, deb822 files,
# several mirrors, a local one): apt itself lists them.
set -euo pipefail

deps_dir=${1:?usage: libjpeg-source.sh DIR}

fail()
{
    echo "libjpeg-source: $*" >&2
    exit 1
}

# "URI SUITE COMPONENT" for each Debian archive among apt's sources. One
# whose Release file apt has not fetched yet has no origin to go by, so it
# counts too: apt-get update below finds out whether it serves sources.
debian_archives()
{
    # shellcheck disable=SC2016 # apt's own placeholders
    local fields='$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)'
    {
        apt-get indextargets --format "known $fields \$(ORIGIN)"
        apt-get indextargets --no-release-info --format "any $fields"
    } | awk '
        $2 != "deb" && $2 != "deb-src" || NF < 5 { next }
        { archive = $3 " " $4 " " $5 }
        $1 == "known" {
            origin[archive] = $6
            for (i = 7; i <= NF; i++)
                origin[archive] = origin[archive] " " $i
            next
        }
        !(archive in origin) || origin[archive] == "Debian" { print archive }' | sort -u
}

if ! ls -d "$deps_dir"/src/libjpeg-turbo-*/ >/dev/null 2>&1; then
    command -v dpkg-source >/dev/null || fail "dpkg-source is missing: install dpkg-dev (apt-get source unpacks with it)"
    archives=$(debian_archives)
    [ -n "$archives" ] || fail "apt knows no Debian archive to fetch libjpeg-turbo's source from.
Add one to /etc/apt/sources.list, for example
    deb http://deb.debian.org/debian bookworm main
then run apt-get update."
    apt_dir=$deps_dir/apt
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$deps_dir/src"
    # The same archives with their sources; the machine's keyrings vouch for them.
    awk '{ print "deb-src", $1, $2, $3 }' <<<"$archives" >"$apt_dir/sources.list"
    cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
EOF
    # One archive out of reach is no matter while another has the source.
    APT_CONFIG=$apt_dir/apt.conf apt-get update -q >"$apt_dir/update.log" 2>&1 || true
    if ! (cd "$deps_dir/src" && APT_CONFIG=$apt_dir/apt.conf apt-get source -q libjpeg-turbo) >"$apt_dir/source.log" 2>&1; then
        fail "apt-get source libjpeg-turbo failed; it looked in
$(cat "$apt_dir/sources.list")
apt-get update said ($apt_dir/update.log):
$(grep -E '^(E|W|Err):' "$apt_dir/update.log" | tail -6)
apt-get source said ($apt_dir/source.log):
$(tail -4 "$apt_dir/source.log")"
    fi
fi
ls -d "$deps_dir"/src/libjpeg-turbo-*/ | head -1
