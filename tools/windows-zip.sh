#!/bin/sh
# The Windows program as it is handed out: a Release, stripped ballot.exe
# (with its version resource and manifest), upload.conf, a short
# README.txt and the licence, in one zip.
#   tools/windows-zip.sh [BUILD_DIR]    default: build-win-zip
# Prints the zip's path and the sizes of the program and the zip.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-win-zip}
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target ballot >/dev/null

version=$(sed -n 's/^project(ballot VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
name=ballot-$version-windows
stage=$build/zip/$name
rm -rf "$build/zip"
mkdir -p "$stage"
# The Release link strips it.
cp "$build/ballot.exe" "$stage/ballot.exe"
cp "$src/upload.conf" "$stage/upload.conf"
# Text for Notepad: CRLF line ends.
sed 's/$/\r/' "$src/packaging/windows/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$src/packaging/copyright" >"$stage/LICENSE.txt"

# The same bytes from the same commit: every file dated by the commit.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)}
zip=$build/$name.zip
rm -f "$zip"
# Python's zipfile writes no times or owners but the ones given.
python3 - "$build/zip" "$zip" "$epoch" "$name/ballot.exe" "$name/upload.conf" "$name/README.txt" \
  "$name/LICENSE.txt" <<'PY'
import os, sys, time, zipfile
root, out, epoch, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates start in 1980
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in names:
        info = zipfile.ZipInfo(name, stamp)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(root, name), "rb") as f:
            z.writestr(info, f.read())
PY
echo "$zip"
echo "ballot.exe $(wc -c <"$stage/ballot.exe") bytes, zip $(wc -c <"$zip") bytes"
