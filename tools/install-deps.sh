#!/bin/sh
# Installs the Debian packages the build needs, if any are missing. The
# build itself vendors the web page's scripts (and for the tests the
# browser driver) from npm into its build tree, with web/vendor.sh.
#   install-deps.sh run    what building and running the ballot needs
#   install-deps.sh test   that, and what the tests and benchmarks need
set -eu

mode=${1:-run}
packages="cmake make g++ pkg-config libwebsockets-dev"
if [ "$mode" = test ]; then
  packages="$packages libgtest-dev libbenchmark-dev libvterm-dev libncurses-dev tmux screen clang libclang-rt-14-dev openssh-server openssh-client chromium ansilove mandoc man-db lintian dpkg-dev file libpng-dev"
  # systemd-analyze checks the service the package ships.
  packages="$packages systemd"
  # The Windows build and wine to run it.
  packages="$packages g++-mingw-w64-x86-64 wine wine64"
  # Parsers that read the tally's outputs back.
  packages="$packages python3 libxml2-utils"
  # GNU time: a program's own peak memory in the poll-day benchmark.
  packages="$packages time"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# The web page's scripts are vendored with npm; any nodejs that brings npm
# will do, so only a missing command asks for Debian's package.
if [ "$mode" = test ] && ! command -v npm >/dev/null 2>&1; then missing="$missing npm"; fi

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq $missing
  else
    echo "Please install these Debian packages first:$missing" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
  fi
fi
exit 0
