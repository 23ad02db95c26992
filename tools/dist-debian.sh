#!/bin/sh
# Builds the Debian packages (ballot, ballot-tally, ballot-web) for Debian
# 12 and 13, each inside a clean root of its release, with the network cut
# off as a Debian build has it, and lints them there; the packages land in
# build-dist/debian12/ and build-dist/debian13/.
#   dist-debian.sh [SUITE]...    bookworm trixie by default
#
# The roots are made once with debootstrap and kept under
# ~/.cache/ballot-dist (BALLOT_DIST_CACHE). The page's scripts are
# vendored from npm beforehand, outside the roots, and handed to the build
# with -DBALLOT_WEB_ASSETS. Needs root.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
cache=${BALLOT_DIST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ballot-dist}
out=$src/build-dist
suites=${*:-bookworm trixie}
build_packages="cmake make g++ pkg-config libwebsockets-dev dpkg-dev file binutils lintian"

if [ "$(id -u)" -ne 0 ]; then
  echo "dist-debian.sh: needs root (debootstrap, chroot, bind mounts)" >&2
  exit 1
fi
command -v debootstrap >/dev/null 2>&1 ||
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq debootstrap

assets=$out/web-assets
web/vendor.sh run "$assets"

for suite in $suites; do
  case $suite in
    bookworm) release=12 extra=systemd ;;
    trixie) release=13 extra=systemd-dev ;;
    *) echo "dist-debian.sh: no Debian release called $suite" >&2; exit 64 ;;
  esac
  root=$cache/$suite
  if [ ! -f "$root/.ballot-ready" ]; then
    rm -rf "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian
    # The build's packages by apt in the root (debootstrap's own --include
    # can't order a set this large).
    mount -t proc proc "$root/proc"
    status=0
    # shellcheck disable=SC2086
    chroot "$root" /bin/sh -ec "apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $build_packages $extra >/dev/null
      apt-get clean" || status=$?
    umount "$root/proc"
    [ "$status" -eq 0 ] || { echo "dist-debian.sh: the $suite root could not be made" >&2; exit 1; }
    : >"$root/.ballot-ready"
  fi

  # The sources read-only, the build and its packages in the root.
  mkdir -p "$root/src" "$root/assets"
  rm -rf "$root/build"
  mount --bind -o ro "$src" "$root/src"
  mount --bind -o ro "$assets/node_modules" "$root/assets"
  status=0
  unshare -n chroot "$root" /bin/sh -ec '
    cmake -S /src -B /build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DBALLOT_WEB=ON -DBALLOT_WEB_ASSETS=/assets >/dev/null
    cmake --build /build -j"$(nproc)" >/dev/null
    cd /build && cpack -G DEB >/dev/null
    lintian --fail-on error,warning /build/*.deb' || status=$?
  umount "$root/assets" "$root/src"
  [ "$status" -eq 0 ] || { echo "dist-debian.sh: the $suite build failed" >&2; exit 1; }
  mkdir -p "$out/debian$release"
  rm -f "$out/debian$release"/*.deb
  cp "$root"/build/*.deb "$out/debian$release/"
  ls "$out/debian$release"/*.deb
done
