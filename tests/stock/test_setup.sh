#!/bin/bash
# The set-up steps of the scripts, on a Debian 12 as its installer leaves it:
# apt's sources in the one-line /etc/apt/sources.list, and nothing that does
# not come from Debian (Node.js 18 included). The machines the project is
# built on may have more; this is where it shows when the scripts count on
# it. Only the set-up runs here, in tests/package/debian-root.sh's clean
# system: the builds and their tests run on the machine itself.
#
#   tests/stock/test_setup.sh    needs root, for debootstrap, chroot and mounts
#
# Every Debian package the scripts install is resolved against Debian 12's
# archive without being downloaded; those a later step runs are installed.
# Each step's output goes to build/stock-setup/STEP.log.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "needs root (debootstrap, chroot, mount)"
    exec sudo --preserve-env=WHITEOUT_BUILD_DIR,WHITEOUT_DEBIAN_MIRROR "$0" "$@"
fi

ROOT_NAME=debian-root-stock
# shellcheck source-path=SCRIPTDIR source=../package/debian-root.sh
source "$(dirname "$0")/../package/debian-root.sh"
trap 'e2e_cleanup; release_root' EXIT

# The steps, in order: name and what it checks. Each is step_NAME below, run
# on its own; one that fails does not stop the others.
steps=(
    "sources    apt's sources are the one-line file, and apt-get update reads them"
    "arm64      dpkg takes the arm64 architecture, and apt reads its package lists"
    "resolve    every package the scripts install exists in Debian 12, dependencies too"
    "install    what the later steps run installs with scripts/install-packages.sh"
    "libjpeg    scripts/libjpeg-source.sh fetches Debian's libjpeg-turbo source"
    "npm        npm ci of the page's synthesizer (web/)"
    "browser    tests/web/run.sh --smoke: the browser driver opens a page in Debian's Chromium"
)
# Scripts that install Debian packages; each prints its own with --packages.
package_lists=(scripts/setup-debian.sh scripts/build-windows.sh scripts/build-web.sh tests/web/run.sh
    scripts/setup-arm64.sh scripts/check-reproducible.sh)
# What the later steps run, installed for real.
real_packages=(nodejs npm chromium dpkg-dev)
# The source tree, as the clean system sees it.
readonly SRC=/src

step_sources()
{
    [ -s "$ROOT/etc/apt/sources.list" ] || fail "no /etc/apt/sources.list"
    [ -z "$(find "$ROOT/etc/apt/sources.list.d" -name '*.sources')" ] || fail "a deb822 .sources file is there"
    in_root apt-get update -q || fail "apt-get update failed"
    pass "apt reads $(grep -c '^deb ' "$ROOT/etc/apt/sources.list") one-line entries: $(awk '/^deb / { printf "%s%s", sep, $3; sep = ", " }' "$ROOT/etc/apt/sources.list")"
}

# The arm64 build's libraries come from the same archive; resolve then takes
# them together with the native ones, which is where they would clash.
step_arm64()
{
    in_root dpkg --add-architecture arm64 || fail "dpkg --add-architecture arm64 failed"
    in_root apt-get update -q || fail "apt-get update failed with arm64 added"
    local lists
    lists=$(find "$ROOT/var/lib/apt/lists" -name '*_binary-arm64_Packages*' | wc -l)
    [ "$lists" -gt 0 ] || fail "apt fetched no arm64 package list"
    pass "arm64 added: $lists arm64 package lists"
}

step_resolve()
{
    local list names packages=()
    for list in "${package_lists[@]}"; do
        names=$("$SOURCE_DIR/$list" --packages) || fail "$list --packages failed"
        # shellcheck disable=SC2206 # one name a word
        packages+=($names)
    done
    mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
    if ! in_root apt-get install --simulate --no-install-recommends -q "${packages[@]}" >"$LOG_DIR/resolve.plan" 2>&1; then
        grep -v '^Reading\|^Building' "$LOG_DIR/resolve.plan" | tail -12 >&2
        fail "apt cannot install what the scripts name"
    fi
    pass "${#packages[@]} packages resolve, $(grep -c '^Inst ' "$LOG_DIR/resolve.plan") to install in all"
}

step_install()
{
    in_root "$SRC/scripts/install-packages.sh" "${real_packages[@]}" || fail "could not install ${real_packages[*]}"
    # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
    pass "installed ${real_packages[*]}: $(in_root dpkg-query -W -f='${Package} ${Version}, ' nodejs npm chromium | sed 's/, $//')"
}

step_libjpeg()
{
    local folder
    folder=$(in_root "$SRC/scripts/libjpeg-source.sh" /tmp/libjpeg) || fail "scripts/libjpeg-source.sh failed"
    [ -f "$ROOT$folder/jpeglib.h" ] || fail "no jpeglib.h in $folder"
    pass "Debian's source in $(basename "$folder")"
}

step_npm()
{
    in_root sh -c "cd $SRC/web && npm ci --no-audit --no-fund --loglevel=error" || fail "npm ci in web/ failed"
    pass "npm ci in web/ with npm $(in_root npm --version)"
}

step_browser()
{
    in_root "$SRC/tests/web/run.sh" --smoke | tee "$LOG_DIR/browser.out" || fail "tests/web/run.sh --smoke failed"
    grep -q '^ok' "$LOG_DIR/browser.out" || fail "tests/web/run.sh --smoke said nothing"
    pass "$(sed -n 's/^ok *smoke: //p' "$LOG_DIR/browser.out")"
}

LOG_DIR=$BUILD_DIR/stock-setup
rm -rf "$LOG_DIR"
mkdir -p "$LOG_DIR"
started=$(now_ms)
enter_root
mkdir -p "$CACHE_DIR/npm" "$ROOT/root/.npm" "$ROOT$SRC"
# Like the packages, what npm downloads outlives the clean system.
mount_in_root --bind "$CACHE_DIR/npm" "$ROOT/root/.npm" || fail "cannot mount the npm cache"
tar -C "$SOURCE_DIR" --exclude=./build --exclude=node_modules --exclude=./.git -cf - . | tar -C "$ROOT$SRC" -xf - ||
    fail "cannot copy the source tree into $ROOT"
# A machine that reaches the npm registry through a proxy, or trusts a
# certificate authority of its own for it, lends both to the clean system.
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    mkdir -p "$ROOT/etc/ssl" && cp /etc/ssl/certs/ca-certificates.crt "$ROOT/etc/ssl/machine-ca.crt"
    ROOT_ENV+=(NODE_EXTRA_CA_CERTS=/etc/ssl/machine-ca.crt)
fi
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -n "${!name:-}" ] && ROOT_ENV+=("$name=${!name}")
done
pass "clean $SUITE system ready in $(seconds_since "$started") s"

failed=()
for row in "${steps[@]}"; do
    name=${row%% *}
    started=$(now_ms)
    if (TEST_NAME="test_setup $name" "step_$name") >"$LOG_DIR/$name.log" 2>"$LOG_DIR/$name.err"; then
        echo "$(tail -1 "$LOG_DIR/$name.log") ($(seconds_since "$started") s)"
    else
        failed+=("$name")
        tail -5 "$LOG_DIR/$name.log" >&2
        cat "$LOG_DIR/$name.err" >&2
    fi
done
[ ${#failed[@]} = 0 ] || fail "set-up steps failed on a stock Debian 12: ${failed[*]} (logs in $LOG_DIR)"
