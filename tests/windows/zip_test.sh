#!/bin/sh
# The Windows zip as a voter gets it: its four files, a stripped program
# with its version resource and manifest, text with CRLF line ends, the
# same bytes made twice, and the unzipped program running under wine.
#   zip_test.sh SOURCE_DIR BUILD_DIR WINE_SH WINE_STATE
set -eu
src=$1 build=$2 wine_sh=$3 state=$4
fail() { echo "zip_test: $*" >&2; exit 1; }

zip=$("$src/tools/windows-zip.sh" "$build" | head -n 1)
[ -f "$zip" ] || fail "no zip at $zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$zip" "$work/first.zip"
"$src/tools/windows-zip.sh" "$build" >/dev/null
cmp "$work/first.zip" "$zip" || fail "two runs gave different zips"

python3 - "$zip" "$work" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = sorted(i.filename.split("/", 1)[1] for i in z.infolist())
want = ["LICENSE.txt", "README.txt", "ballot.exe", "upload.conf"]
if names != want:
    sys.exit("zip_test: the zip holds %s, not %s" % (names, want))
z.extractall(sys.argv[2])
PY
dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
exe=$dir/ballot.exe

headers=$(x86_64-w64-mingw32-objdump -h "$exe")
! printf '%s\n' "$headers" | grep -q '\.debug' || fail "ballot.exe is not stripped"
x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'Entry: ID: 0x000010' || fail "no version resource"
x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'Entry: ID: 0x000018' || fail "no manifest"
for setting in '<activeCodePage[^>]*>UTF-8<' '<longPathAware[^>]*>true<'; do
  strings "$exe" | grep -q "$setting" || fail "the manifest lacks $setting"
done
for text in README.txt LICENSE.txt; do
  [ "$(grep -c "$(printf '\r')\$" "$dir/$text")" -eq "$(wc -l <"$dir/$text")" ] ||
    fail "$text has lines without CRLF"
done
grep -q 'MIT' "$dir/LICENSE.txt" || fail "LICENSE.txt holds no licence"

version=$("$wine_sh" run "$state" "$exe" --version | head -n 1 | tr -d '\r')
expected="ballot $(sed -n 's/^project(ballot VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
[ "$version" = "$expected" ] || fail "the unzipped program says '$version', not '$expected'"
echo "zip_test: $(wc -c <"$zip") bytes, ballot.exe $(wc -c <"$exe") bytes"
