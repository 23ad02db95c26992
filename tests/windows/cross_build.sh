#!/bin/sh
# Cross-builds ballot.exe and the Windows tests with MinGW-w64, with the
# project's warnings as errors.
#   cross_build.sh SOURCE_DIR BUILD_DIR
set -eu
cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBALLOT_TESTS=ON >/dev/null
cmake --build "$2" -j4
# Linked statically: the program needs nothing beside it but Windows.
dlls=$(x86_64-w64-mingw32-objdump -p "$2/ballot.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in $dlls; do
  case $dll in
  kernel32.dll | msvcrt.dll) ;;
  *) echo "ballot.exe needs $dll" >&2; exit 1 ;;
  esac
done
