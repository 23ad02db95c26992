#!/bin/sh
# Builds the Debian package from a clean release build, lints it, checks the
# install tree, installs it with dpkg into a scratch root, casts a whole
# ballot with the installed program and removes it again.
#   package_test.sh SOURCE_DIR WORK_DIR E2E_TESTS
set -eu
src=$1
work=$2
e2e=$3
say() { printf 'package test: %s\n' "$*"; }
fail() { say "$*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$work/build" -j4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the release build failed"; }
(cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
version=$("$work/build/ballot" --version | sed -n "1s/^ballot //p")
deb=$work/build/ballot_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

say "lintian"
lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependencies computed"

say "install tree"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort) >"$work/tree.txt"
diff -u "$src/tests/package/install_tree.txt" "$work/tree.txt" || fail "the install tree differs"

say "dpkg -i into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The scratch root holds only this package: its libraries are the host's.
dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >/dev/null
[ "$("$root/usr/bin/ballot" --version | head -n 1)" = "ballot $version" ] || fail "--version of the installed ballot"
[ "$("$root/usr/bin/tally" --version | head -n 1)" = "tally $version" ] || fail "--version of the installed tally"
BALLOT_EXE="$root/usr/bin/ballot" "$e2e" --gtest_filter='BallotRun.AWholeBallotFromStartToEnd' >"$work/e2e.log" 2>&1 ||
  { cat "$work/e2e.log"; fail "a whole ballot with the installed program"; }

say "remove and purge"
dpkg --root="$root" --log=/dev/null -r ballot >/dev/null
[ -f "$root/etc/ballot/upload.conf" ] || fail "remove took the conffile"
[ ! -e "$root/usr/bin/ballot" ] || fail "remove left the program"
dpkg --root="$root" --log=/dev/null --purge ballot >/dev/null
left=$(cd "$root" && find . -path ./var -prune -o -print | grep -v '^\.$' || true)
[ -z "$left" ] || fail "purge left: $left"
say "ok"
