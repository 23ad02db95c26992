#!/bin/sh
# Vendors the voting page's scripts from npm, exactly as package-lock.json
# pins them, into DIR/node_modules (the build gives a directory of its
# build tree); the build embeds them in ballot-web, so nothing is fetched
# when the page is served. The only part of the build that talks to npm.
#   vendor.sh run DIR    the page's scripts only
#   vendor.sh test DIR   those and the browser driver the tests use
set -eu
mode=${1:-}
dir=${2:-}
if [ "$mode" != run ] && [ "$mode" != test ] || [ -z "$dir" ]; then
  echo "usage: vendor.sh run|test DIR" >&2
  exit 64
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cd "$dir"
need=node_modules/@xterm/xterm/lib/xterm.js
[ "$mode" = test ] && need="$need node_modules/playwright-core/package.json"
stale=no
for f in $need; do [ -f "$f" ] || stale=yes; done
# A lock file changed since the last install means other versions.
cmp -s "$here/package-lock.json" package-lock.json || stale=yes
if [ "$stale" = yes ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "vendor.sh: npm is needed to vendor the page's scripts (Debian package npm)" >&2
    exit 1
  fi
  cp "$here/package.json" "$here/package-lock.json" .
  # A run-mode refresh keeps the test driver if it was there.
  [ -f node_modules/playwright-core/package.json ] && mode=test
  if [ "$mode" = test ]; then
    npm ci --no-audit --no-fund --loglevel=error
  else
    npm ci --omit=dev --no-audit --no-fund --loglevel=error
  fi
fi
# npm dates what it unpacks to 1985: the files the build waits for are
# made newer than the lock file, or the build would vendor every time.
touch $need
