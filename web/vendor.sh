#!/bin/sh
# Vendors the voting page's scripts from npm, exactly as package-lock.json
# pins them, into web/node_modules; the build embeds them in web/serve, so
# nothing is fetched when the page is served.
#   vendor.sh run    the page's scripts only
#   vendor.sh test   those and the browser driver the tests use
set -eu
cd "$(dirname "$0")"
mode=${1:-run}
need=node_modules/@xterm/xterm/lib/xterm.js
[ "$mode" = test ] && need="$need node_modules/playwright-core/package.json"
stale=no
for f in $need; do [ -f "$f" ] || stale=yes; done
# A lock file changed since the last install means other versions.
[ -f node_modules/.package-lock.json ] && [ package-lock.json -nt node_modules/.package-lock.json ] && stale=yes
[ "$stale" = no ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "vendor.sh: npm is needed to vendor the page's scripts (Debian package npm)" >&2
  exit 1
fi
# A run-mode refresh keeps the test driver if it was there.
[ -f node_modules/playwright-core/package.json ] && mode=test
if [ "$mode" = test ]; then
  npm ci --no-audit --no-fund --loglevel=error
else
  npm ci --omit=dev --no-audit --no-fund --loglevel=error
fi
