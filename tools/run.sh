#!/bin/sh
# Builds the ballot and starts it in this terminal. The ballot file is
# written to the directory this is run from.
set -eu
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target ballot >/dev/null
cd "$here"
exec "$root/build/ballot"
