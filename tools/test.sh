#!/bin/sh
# Builds everything with the sanitizers and the benchmarks in a release
# build, runs every fuzz target for a bounded time (tools/fuzz.sh), then
# every test.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBALLOT_TESTS=ON -DBALLOT_SANITIZE=ON -DBALLOT_WEB=ON
cmake --build build-test -j"$(nproc)"
# The benchmarks as docs/benchmarks.md builds them, compiled only, so that
# they can't rot unseen.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBALLOT_TESTS=ON
cmake --build build-bench -j"$(nproc)" --target benchmarks
tools/fuzz.sh
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
