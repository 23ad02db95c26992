#!/bin/sh
# Lints the built manual pages with both of Debian's formatters; any
# warning fails.
set -eu
status=0
for page in "$@"; do
  out=$(mandoc -Tlint -W warning "$page" 2>&1 || true)
  out=$out$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$out" ]; then
    echo "$page:"
    echo "$out"
    status=1
  fi
done
exit $status
