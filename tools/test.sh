#!/bin/sh
# Builds everything with the sanitizers and runs every test.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBALLOT_TESTS=ON -DBALLOT_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
# Then every fuzz target for a bounded time, seeded from its corpus.
tools/fuzz.sh
