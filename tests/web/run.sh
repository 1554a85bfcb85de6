#!/bin/bash
# Runs the page's end-to-end tests in headless Chromium against the page
# scripts/build-web.sh --tests wrote (WHITEOUT_WEB_DIR, by default build/web,
# and the backend contract in WHITEOUT_WEB_CONTRACT_DIR, build/web-contract).
#
#   tests/web/run.sh            the page's tests and the backend contract
#   tests/web/run.sh --smoke    only the set-up: the browser driver opens a
#                               page in Debian's Chromium and reads its title
#   tests/web/run.sh --packages only print the Debian packages it installs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
export WHITEOUT_WEB_DIR=${WHITEOUT_WEB_DIR:-$build_root/web}
export WHITEOUT_WEB_CONTRACT_DIR=${WHITEOUT_WEB_CONTRACT_DIR:-$build_root/web-contract}

# Debian's node and npm, unless a node with its own npm is installed already.
[ "${1:-}" = --packages ] && echo "chromium nodejs npm" && exit 0
"$source_dir/scripts/install-packages.sh" chromium
command -v npm >/dev/null || "$source_dir/scripts/install-packages.sh" nodejs npm
# npm only warns when a locked package needs a newer Node.js; say so plainly
# here instead of letting the first test fail on it.
node - "$here/package-lock.json" <<'CHECK'
const lock = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const have = process.versions.node.split('.').map(Number);
for (const [where, entry] of Object.entries(lock.packages)) {
    const floor = /^>=\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?$/.exec(entry.engines?.node ?? '');
    if (!floor)
        continue;
    const need = floor.slice(1).map(part => Number(part ?? 0));
    const at = need.findIndex((part, i) => part !== have[i]);
    if (at >= 0 && need[at] > have[at]) {
        console.error(`tests/web/run.sh: ${where.replace(/^node_modules\//, '')} ${entry.version} needs Node.js ` +
            `${entry.engines.node}, and ${process.execPath} is ${process.version}.`);
        process.exit(1);
    }
}
CHECK
# playwright-core, exactly as locked.
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
if [ "${1:-}" = --smoke ]; then
    node "$here/smoke.mjs"
    exit
fi
# One at a time: each keeps Chromium busy.
node --test "$here/page.test.mjs"
node --test "$here/contract.test.mjs"
