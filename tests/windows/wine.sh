#!/bin/sh
# The wine side of the Windows tests. Every wine run uses one prefix, made
# once per test run in a temporary directory and named in STATE.
#
#   wine.sh make STATE          a fresh prefix
#   wine.sh run STATE EXE ARGS  EXE under wine64 in a pseudo-terminal of its
#                               own; its output is shown, its status returned
#   wine.sh remove STATE        stops the prefix's wine server, removes it
set -eu
action=$1
state=$2
shift 2

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# No display: the programs run on a console, and wine must not look for one.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

case $action in
make)
  dir=$(mktemp -d "${TMPDIR:-/tmp}/ballot-wine-XXXXXX")
  export WINEPREFIX="$dir/prefix"
  "$wine64" wineboot --init >/dev/null 2>&1 </dev/null
  "$wineserver" -w
  printf '%s\n' "$WINEPREFIX" >"$state"
  ;;
run)
  export WINEPREFIX="$(cat "$state")"
  out=$(mktemp)
  status=0
  # Wine gives a program a console only on a terminal; standard output
  # goes to a file, so it reads as plain text.
  script -qec "\"$wine64\" $* >\"$out\" 2>&1" /dev/null </dev/null >/dev/null || status=$?
  cat "$out"
  rm -f "$out"
  exit "$status"
  ;;
remove)
  [ -f "$state" ] || exit 0
  prefix=$(cat "$state")
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$(dirname "$prefix")" "$state"
  ;;
esac
