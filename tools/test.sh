#!/bin/sh
# Builds everything with the sanitizers, runs every fuzz target for a
# bounded time (tools/fuzz.sh), then every test.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBALLOT_TESTS=ON -DBALLOT_SANITIZE=ON -DBALLOT_WEB=ON
cmake --build build-test -j"$(nproc)"
tools/fuzz.sh
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
