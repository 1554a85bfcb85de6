#!/bin/bash
# Runs the page's end-to-end tests in headless Chromium against the page
# scripts/build-web.sh wrote (WHITEOUT_WEB_DIR, by default build/web).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
export WHITEOUT_WEB_DIR=${WHITEOUT_WEB_DIR:-${WHITEOUT_BUILD_DIR:-$source_dir/build}/web}

"$source_dir/scripts/install-packages.sh" chromium
command -v npm >/dev/null || "$source_dir/scripts/install-packages.sh" nodejs npm
# playwright-core, exactly as locked.
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node --test "$here/page.test.mjs"
