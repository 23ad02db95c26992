#!/bin/sh
# Builds the ballot and starts it in this terminal.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target ballot >/dev/null
exec build/ballot
