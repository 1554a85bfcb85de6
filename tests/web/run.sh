#!/bin/bash
# Runs the page's end-to-end tests in headless Chromium against the page
# scripts/build-web.sh --tests wrote (WHITEOUT_WEB_DIR, by default build/web,
# and the backend contract in WHITEOUT_WEB_CONTRACT_DIR, build/web-contract).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_root=${WHITEOUT_BUILD_DIR:-$source_dir/build}
export WHITEOUT_WEB_DIR=${WHITEOUT_WEB_DIR:-$build_root/web}
export WHITEOUT_WEB_CONTRACT_DIR=${WHITEOUT_WEB_CONTRACT_DIR:-$build_root/web-contract}

"$source_dir/scripts/install-packages.sh" chromium
command -v npm >/dev/null || "$source_dir/scripts/install-packages.sh" nodejs npm
# playwright-core, exactly as locked.
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# One at a time: each keeps Chromium busy.
node --test "$here/page.test.mjs"
node --test "$here/contract.test.mjs"
