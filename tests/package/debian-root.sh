# shellcheck shell=bash
# A clean Debian 12, as debootstrap and the Debian installer leave it: apt's
# sources in the one-line /etc/apt/sources.list, nothing installed that does
# not come from Debian. tests/package/test_install.sh installs the package
# into it; tests/stock/test_setup.sh runs the set-up steps there.
#
# It is made with debootstrap once and kept as a tarball under
# build/debian-root-cache, with the packages apt downloads into it; each run
# unpacks a fresh copy into memory at ROOT. Source tests/e2e/lib.sh first
# (fail, now_ms), then this; call enter_root, and release_root on exit. The
# system goes to build/debian-root, or build/ROOT_NAME when that is set. Needs
# root, for debootstrap, chroot and mounts.

readonly SUITE=bookworm
BUILD_DIR=${WHITEOUT_BUILD_DIR:-$SOURCE_DIR/build}
readonly CACHE_DIR=$BUILD_DIR/debian-root-cache
readonly ROOT=$BUILD_DIR/${ROOT_NAME:-debian-root}
MOUNTS=()
# More environment for in_root, NAME=VALUE each.
ROOT_ENV=()

seconds_since() { echo $((($(now_ms) - $1 + 500) / 1000)); }

# in_root COMMAND...: runs COMMAND in the clean system with a plain environment.
in_root()
{
    chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "${ROOT_ENV[@]}" "$@"
}

mount_in_root()
{
    mount "$@" && MOUNTS+=("${!#}")
}

# mounts_below DIR: mount points at or below DIR, deepest first.
mounts_below()
{
    awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# remove_tree DIR: unmounts what a killed run may have left below DIR, then
# removes it; a bind mount still in place would take its source along.
remove_tree()
{
    local mount_point
    [ -d "$1" ] || return 0
    while read -r mount_point; do
        umount -l "$mount_point" 2>/dev/null
    done < <(mounts_below "$1")
    if [ -n "$(mounts_below "$1")" ]; then
        echo "$TEST_NAME: $1 still has mounts; left in place" >&2
        return 1
    fi
    rm -rf "$1"
}

release_root()
{
    local index
    for ((index = ${#MOUNTS[@]} - 1; index >= 0; index--)); do
        umount "${MOUNTS[index]}" 2>/dev/null || umount -l "${MOUNTS[index]}" 2>/dev/null
    done
    MOUNTS=()
    remove_tree "$ROOT"
}

# The Debian archives for SUITE that apt uses on this machine, whatever form
# its sources take, as one-line sources.list entries: the suite itself, its
# updates and its security archive. WHITEOUT_DEBIAN_MIRROR replaces the
# archive of the suite itself; without either, Debian's own.
root_sources()
{
    local lines
    lines=$(apt-get indextargets | awk -v suite="$SUITE" '
        /^$/ { flush() }
        /^Target-Of: / { target = $2 }
        /^Repo-URI: / { uri = $2 }
        /^Release: / { release = $2 }
        /^Component: / { component = $2 }
        /^Origin: / { origin = substr($0, 9) }
        END {
            flush()
            for (entry in components)
                print "deb", entry components[entry]
        }
        function flush() {
            if (target == "deb" && origin == "Debian" && component != "" &&
                (release == suite || index(release, suite "-") == 1) &&
                index(components[uri " " release] " ", " " component " ") == 0)
                components[uri " " release] = components[uri " " release] " " component
            target = uri = release = component = origin = ""
        }' | sort -k3,3)
    if [ -n "${WHITEOUT_DEBIAN_MIRROR:-}" ]; then
        lines=$(printf 'deb %s %s main\n' "$WHITEOUT_DEBIAN_MIRROR" "$SUITE"
            awk -v suite="$SUITE" '$3 != suite' <<<"$lines")
    fi
    awk -v suite="$SUITE" '$3 == suite { found = 1 } END { exit !found }' <<<"$lines" ||
        lines=$(printf 'deb http://deb.debian.org/debian %s main\n%s' "$SUITE" "$lines")
    printf '%s\n' "$lines" | grep .
}

# Writes the clean system's tarball unless one for this month, these sources
# and this recipe exists; the month makes it fresh now and then, apt-get
# update does the rest on each run. Prints its path.
cached_root()
{
    local sources mirror key tarball started staging
    sources=$(root_sources)
    mirror=$(awk -v suite="$SUITE" '$3 == suite { print $2; exit }' <<<"$sources")
    key=$(printf '%s\n' 3 "$SUITE" "$sources" "$(date +%Y-%m)" | sha256sum | cut -c1-16)
    tarball=$CACHE_DIR/root-$key.tar.zst
    if [ ! -f "$tarball" ]; then
        started=$(now_ms)
        mkdir -p "$CACHE_DIR"
        staging=$CACHE_DIR/staging
        remove_tree "$staging" || exit 1
        debootstrap --variant=minbase "$SUITE" "$staging" "$mirror" \
            >"$CACHE_DIR/debootstrap.log" 2>&1 || {
            remove_tree "$staging"
            fail "debootstrap from $mirror failed: $(tail -3 "$CACHE_DIR/debootstrap.log")"
        }
        # One-line entries, as the installer writes them.
        printf '%s\n' "$sources" >"$staging/etc/apt/sources.list"
        # Nothing the package pulls in may start a service here, and no one
        # reads manual pages here: rebuilding their index is the slowest step.
        printf '#!/bin/sh\nexit 101\n' >"$staging/usr/sbin/policy-rc.d"
        chmod 755 "$staging/usr/sbin/policy-rc.d"
        echo 'man-db man-db/auto-update boolean false' | chroot "$staging" debconf-set-selections
        # The system lives in memory and is thrown away: dpkg need not sync.
        echo 'DPkg::Options:: "--force-unsafe-io";' >"$staging/etc/apt/apt.conf.d/90unsafe-io"
        rm -rf "$staging"/var/cache/apt/archives/*.deb "$staging"/var/lib/apt/lists/*
        rm -f "$CACHE_DIR"/root-*.tar.zst
        if ! tar -C "$staging" --zstd -cf "$tarball.part" . || ! mv "$tarball.part" "$tarball"; then
            fail "could not write $tarball"
        fi
        remove_tree "$staging"
        echo "clean system made in $(seconds_since "$started") s" >&2
    fi
    echo "$tarball"
}

# Unpacks a fresh clean system at ROOT, with /proc, a /dev/shm of its own,
# and the package cache kept under build/debian-root-cache.
enter_root()
{
    local tarball tool
    for tool in debootstrap zstd; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/setup-debian.sh)"
    done
    tarball=$(cached_root) || exit 1
    release_root || fail "a former run left mounts in $ROOT"
    mkdir -p "$ROOT"
    # In memory it unpacks fast and goes at once; on disk when memory cannot be had.
    mount_in_root -t tmpfs -o size=4g,mode=755 whiteout-root "$ROOT" || echo "$TEST_NAME: $ROOT on disk" >&2
    tar -C "$ROOT" --zstd -xf "$tarball" || fail "could not unpack $tarball"
    # The names it looks up resolve as they do here today.
    if [ -f /etc/resolv.conf ]; then
        cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf" || fail "cannot copy /etc/resolv.conf into $ROOT"
    fi
    mkdir -p "$CACHE_DIR/archives/partial"
    mount_in_root -t proc proc "$ROOT/proc" || fail "cannot mount /proc in $ROOT"
    mount_in_root -t tmpfs -o mode=1777 shm "$ROOT/dev/shm" || fail "cannot mount /dev/shm in $ROOT"
    # Downloaded packages outlive the clean system, so later runs need no network for them.
    mount_in_root --bind "$CACHE_DIR/archives" "$ROOT/var/cache/apt/archives" || fail "cannot mount the package cache"
}
