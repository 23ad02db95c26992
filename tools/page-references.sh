#!/bin/sh
# Writes the reference of every built page, tests/pages/NAME.cells (the
# 4000 bytes of cells each page paints on a cleared screen), which the unit
# tests compare the build with. Run it when a page's art changes on purpose,
# and commit the references with the art.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target preview >/dev/null
rm -f tests/pages/*.cells
mkdir -p tests/pages
build/preview --cells tests/pages
ls tests/pages
