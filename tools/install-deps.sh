#!/bin/sh
# Installs the Debian packages the build needs, if any are missing.
#   install-deps.sh run    what building and running the ballot needs
#   install-deps.sh test   that, and what the tests and benchmarks need
set -eu

packages="cmake make g++"
if [ "${1:-run}" = test ]; then
  packages="$packages pkg-config libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev ansilove libpng-dev"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq $missing
else
  echo "Please install these Debian packages first:$missing" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
