# shellcheck shell=bash
# What the release builds share so that another checkout, somewhere else and
# later, makes the same bytes. Source it from a script in scripts/.
#
# Every time stamp written is the time of the last commit: SOURCE_DATE_EPOCH,
# which the tools that honour it (CPack here) read too. One given from outside
# wins, as the reproducible-builds convention has it. Sources without their
# history (an unpacked tarball) take the newest changelog entry's date, as
# Debian's own package builds do.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    reproducible_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    SOURCE_DATE_EPOCH=$(git -C "$reproducible_top" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$reproducible_top/packaging/changelog" | head -1)" +%s)
    unset reproducible_top
fi
export SOURCE_DATE_EPOCH
# Archives keep local times and the creator's umask; neither may show.
export TZ=UTC
umask 022

# reproducible_zip DIR ZIP: packs DIR, under its own name, into ZIP with the
# entries in a fixed order, fixed modes (programs 755, other files 644) and
# every time set to SOURCE_DATE_EPOCH; no owners or extra time fields (-X).
reproducible_zip()
{
    local dir=$1 zip=$2
    local parent name
    parent=$(cd "$(dirname "$dir")" && pwd)
    name=$(basename "$dir")
    case $zip in /*) ;; *) zip=$PWD/$zip ;; esac
    rm -f "$zip"
    find "$dir" -type d -exec chmod 755 {} +
    find "$dir" -type f \( -name '*.exe' -o -perm -u+x \) -exec chmod 755 {} +
    find "$dir" -type f ! \( -name '*.exe' -o -perm -u+x \) -exec chmod 644 {} +
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$parent" && find "$name" -print | LC_ALL=C sort | zip -q -X -@ "$zip")
}
