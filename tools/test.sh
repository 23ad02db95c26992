#!/bin/sh
# Builds everything with the sanitizers and the benchmarks in a release
# build, runs every fuzz target for a bounded time (tools/fuzz.sh), then
# every test.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
# A sanitized C++ compile can take over a gigabyte: as many at once as the
# cores allow and the free memory holds at about 1.5 GB each.
available_kb=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo)
jobs=$(nproc)
by_memory=$((available_kb / 1536000))
[ "$by_memory" -ge 1 ] || by_memory=1
[ "$jobs" -le "$by_memory" ] || jobs=$by_memory
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBALLOT_TESTS=ON -DBALLOT_SANITIZE=ON -DBALLOT_WEB=ON
cmake --build build-test -j"$jobs"
# The benchmarks as docs/benchmarks.md builds them, compiled only, so that
# they can't rot unseen.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBALLOT_TESTS=ON
cmake --build build-bench -j"$jobs" --target benchmarks
tools/fuzz.sh
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
