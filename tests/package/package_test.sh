#!/bin/sh
# Builds the three Debian packages as a packager would and checks them:
# two builds of the tree, one with the network cut off, give the same
# bytes; the ballot and ballot-tally packages build with no network and no
# npm at all; lintian finds nothing; each package holds the files listed
# beside this script; the service passes systemd-analyze verify. Then it
# installs them with dpkg into a scratch root, casts a whole ballot with
# the installed program, starts the installed bridge as its service does,
# and removes and purges them.
#   package_test.sh SOURCE_DIR WORK_DIR E2E_TESTS WEB_ASSETS
# WEB_ASSETS is the page's scripts as the test build vendored them.
set -eu
src=$1
work=$2
e2e=$3
assets=$4
here=$(cd "$(dirname "$0")" && pwd)
say() { printf 'package test: %s\n' "$*"; }
fail() { say "$*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"

if ! unshare -n true 2>/dev/null; then
  say "skipped: unshare -n can't cut the network off here (needs root or user namespaces)"
  exit 77
fi
# npm stands in for any fetch: it must not be asked.
mkdir -p "$work/no-npm"
printf '#!/bin/sh\necho "npm $*" >>"%s/npm-called"\nexit 1\n' "$work" >"$work/no-npm/npm"
chmod +x "$work/no-npm/npm"
# With the network cut off: a namespace of its own with only a loopback.
offline="env PATH=$work/no-npm:$PATH unshare -n"

# build NAME RUNNER CMAKE_OPTION...: a release build and its packages in
# $work/NAME, each step run through RUNNER (empty or $offline).
build() {
  name=$1
  run=$2
  shift 2
  dir=$work/$name
  { $run cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "$@" &&
    $run cmake --build "$dir" -j4 && (cd "$dir" && $run cpack -G DEB); } >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "the $name build failed"; }
}

say "a build with the network at hand"
build online "" -DBALLOT_WEB=ON -DBALLOT_WEB_ASSETS="$assets"
version=$("$work/online/ballot" --version | sed -n '1s/^ballot //p')
full=$version-$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$work/online/CPackConfig.cmake")
case $full in
  *-1~deb[0-9]*u1 | *-1) ;;
  *) fail "the Debian version $full names no release" ;;
esac
packages="ballot ballot-tally ballot-web"
for p in $packages; do
  [ -f "$work/online/${p}_${full}_amd64.deb" ] || fail "no ${p}_${full}_amd64.deb"
done

say "cmake --install --prefix writes under the prefix only"
cmake --install "$work/online" --prefix "$work/prefix" >/dev/null
outside=$(grep -v "^$work/prefix/" "$work/online/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

say "builds with the network cut off and no npm: the same bytes"
build offline-web "$offline" -DBALLOT_WEB=ON -DBALLOT_WEB_ASSETS="$assets"
build offline-noweb "$offline" -DBALLOT_WEB=OFF
[ ! -f "$work/npm-called" ] || fail "a build asked npm: $(cat "$work/npm-called")"
for p in $packages; do
  cmp "$work/online/${p}_${full}_amd64.deb" "$work/offline-web/${p}_${full}_amd64.deb" ||
    fail "two builds of $p differ"
done
for p in ballot ballot-tally; do
  cmp "$work/online/${p}_${full}_amd64.deb" "$work/offline-noweb/${p}_${full}_amd64.deb" ||
    fail "$p built without the bridge differs"
done
[ ! -e "$work/offline-noweb/ballot-web_${full}_amd64.deb" ] || fail "ballot-web built with -DBALLOT_WEB=OFF"

cd "$work/online"
debs=$(for p in $packages; do echo "${p}_${full}_amd64.deb"; done)

say "lintian"
# shellcheck disable=SC2086
lintian --fail-on error,warning $debs >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  fail "lintian reports errors or warnings"
}

say "the packages' files"
for p in $packages; do
  deb=${p}_${full}_amd64.deb
  # Files with their modes, then the control members; the unit's place
  # is the release's (/lib on Debian 12) and the version is the build's.
  {
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6, $1}' | sed 's#^\./lib/systemd/#./usr/lib/systemd/#'
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print "control:", $6, $1}'
  } | LC_ALL=C sort >"$work/$p.files"
  diff -u "$here/$p.files" "$work/$p.files" || fail "$p holds other files than tests/package/$p.files"
  dpkg-deb -f "$deb" Description | head -n 1 | grep -q . || fail "$p has no synopsis"
done
dpkg-deb -f ballot_*.deb Depends | grep -q '^libc6 ([^)]*)$' || fail "ballot needs more than the C library"
dpkg-deb -f ballot-web_*.deb Depends | grep -q "ballot (= $full)" || fail "ballot-web does not depend on ballot"

say "the copyright file names what ballot-web embeds"
copyright=$src/packaging/copyright
for license in "$assets"/@xterm/xterm/LICENSE "$assets"/@xterm/addon-webgl/LICENSE; do
  sed -n 's/^Copyright (c) \([0-9-]*\), \(.*\)$/\1 \2/p' "$license" | while read -r line; do
    grep -qF "$line" "$copyright" || fail "the copyright file lacks \"$line\" of $license"
  done
  grep -qF "Files: */node_modules/@xterm/$(basename "$(dirname "$license")")/*" "$copyright" ||
    fail "the copyright file has no stanza for $license"
done

say "the programs stripped, systemd-analyze verify"
vroot=$work/verify-root
mkdir -p "$vroot"
for deb in $debs; do dpkg-deb -x "$deb" "$vroot"; done
for program in "$vroot"/usr/bin/*; do
  ! readelf -S -W "$program" | grep -q ' \.comment ' || fail "$program keeps its .comment section"
done
unit=$(cd "$vroot" && find . -name ballot-web.service | sed 's#^\.##')
# The release's own targets, which the unit's default dependencies name.
for dir in /usr/lib/systemd/system /lib/systemd/system; do
  [ -d "$dir" ] && cp -rn "$dir/." "$vroot$(dirname "$unit")/" 2>/dev/null && break
done
out=$(systemd-analyze verify --man=no --root="$vroot" ballot-web.service 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"

say "dpkg -i into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The scratch root holds only these packages: their libraries are the
# host's, and the maintainer script runs on the host against the root, as
# systemd's tools take --root.
# shellcheck disable=SC2086
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i $debs >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
"$root/usr/bin/ballot" --version | grep -q "^ballot $version" || fail "--version of the installed ballot"
"$root/usr/bin/ballot-tally" --version | grep -q "$version" || fail "--version of the installed ballot-tally"
grep -q '^ballot:x:[0-9]*:[0-9]*:.*:/var/spool/ballot:' "$root/etc/passwd" || fail "no ballot user"
uid=$(grep '^ballot:' "$root/etc/passwd" | cut -d: -f3)
gid=$(grep '^ballot:' "$root/etc/group" | cut -d: -f3)
[ "$(stat -c '%a %u %g' "$root/var/spool/ballot")" = "2750 $uid $gid" ] ||
  fail "the spool is $(stat -c '%a %u %g' "$root/var/spool/ballot"), not 2750 ballot ballot"
for conffile in /etc/ballot/upload.conf /etc/ballot/web.conf; do
  grep -q "^ $conffile [0-9a-f]*$" "$root/var/lib/dpkg/status" || fail "$conffile is no conffile"
done
BALLOT_EXE="$root/usr/bin/ballot" "$e2e" --gtest_filter='BallotRun.AWholeBallotFromStartToEnd' >"$work/e2e.log" 2>&1 ||
  { cat "$work/e2e.log"; fail "a whole ballot with the installed program"; }

say "the installed ballot-web started as its service starts it"
# The unit's own command line, the port and the spool moved into the test.
exec_start=$(sed -n 's/^ExecStart=//p' "$root$unit")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
spool=$work/spool
mkdir -p "$spool"
# The settings name the ballot's own as the host has them: moved too, as
# ballot-web checks at start that a ballot would start with them.
sed "s#= /etc/ballot/#= $root/etc/ballot/#" "$root/etc/ballot/web.conf" >"$work/web.conf"
cmd=$(echo "$exec_start" | sed "s#^/usr/bin/#$root/usr/bin/#; s#127.0.0.1:8025#127.0.0.1:$port#;
  s# /var/spool/ballot# $spool#; s# /etc/ballot/web.conf# $work/web.conf#; s# /etc/ballot/# $root/etc/ballot/#")
# shellcheck disable=SC2086
$cmd 2>"$work/web.log" &
web=$!
trap 'kill $web 2>/dev/null || true' EXIT
python3 - "$port" "$assets/@xterm/xterm/lib/xterm.js" <<'EOF' || { cat "$work/web.log"; fail "the installed ballot-web"; }
import sys, time, urllib.request
port, vendored = sys.argv[1], sys.argv[2]
for _ in range(100):
    try:
        page = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5).read().decode()
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("no answer on the port")
assert "xterm.js" in page, "the page names no xterm.js"
served = urllib.request.urlopen(f"http://127.0.0.1:{port}/xterm.js", timeout=5).read()
assert served == open(vendored, "rb").read(), "the embedded xterm.js is not the vendored one"
EOF
kill "$web"
wait "$web" 2>/dev/null || true
trap - EXIT

say "remove and purge"
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -r ballot-web ballot-tally ballot >/dev/null 2>&1
[ -f "$root/etc/ballot/upload.conf" ] && [ -f "$root/etc/ballot/web.conf" ] || fail "remove took a conffile"
[ ! -e "$root/usr/bin/ballot" ] && [ ! -e "$root/usr/bin/ballot-web" ] || fail "remove left a program"
dpkg --root="$root" --log=/dev/null --force-script-chrootless --purge ballot-web ballot-tally ballot >/dev/null 2>&1
# The ballot user and the spool stay, as a purge leaves users and data.
left=$(cd "$root" && find . -path ./var -prune -o -path ./etc/passwd -o -path ./etc/group -o -path ./etc/shadow \
  -o -path ./etc/gshadow -o -path ./etc/.pwd.lock -o -path ./etc -o -print | grep -v '^\.$' || true)
[ -z "$left" ] || fail "purge left: $left"
[ -d "$root/var/spool/ballot" ] || fail "purge took the spool"
say "ok"
