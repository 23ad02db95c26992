#!/bin/sh
# Builds the fuzz targets with clang (in build-fuzz) and runs each for
# FUZZ_SECONDS seconds (30), seeded from tests/fuzz/corpus/TARGET, as many
# at once as there are cores. New inputs go to a temporary directory: the
# repository's corpus is only read. Prints one line per target and exits
# non-zero when any target finds a crash, a leak, a hang or runs out of
# memory; the input that did it is kept in build-fuzz/findings.
#
#   tools/fuzz.sh [TARGET...]          every target, or the ones named
#   tools/fuzz.sh --merge [TARGET...]  then add to the corpus the fewest new
#                                      inputs that reach new edges
set -eu
cd "$(dirname "$0")/.."

merge=0
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
fi
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-$(nproc)}
build="build-fuzz"
bin=$build/tests/fuzz
corpus=tests/fuzz/corpus
findings=$build/findings

tools/install-deps.sh test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -DBALLOT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" --target fuzz_targets -j"$jobs"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "fuzz: the fuzz targets did not build" >&2
  exit 1
fi

if [ $# -eq 0 ]; then
  set --
  for f in "$bin"/*_fuzz; do
    name=$(basename "$f")
    set -- "$@" "${name%_fuzz}"
  done
fi

# Longer inputs than libFuzzer's default where the input is a whole page.
max_len() {
  case $1 in
    uncrunch | art_import) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  t=$1
  mkdir -p "$work/$t/new" "$work/$t/artifacts"
  seeds=""
  [ -d "$corpus/$t" ] && seeds="$corpus/$t"
  status=0
  "$bin/${t}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
    "$work/$t/new" ${seeds:+"$seeds"} </dev/null >"$work/$t/log" 2>&1 || status=$?
  echo "$status" >"$work/$t/status"
}

summarise() {
  t=$1
  log=$work/$t/log
  status=$(cat "$work/$t/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  new=$(find "$work/$t/new" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $t: ok, ${runs:-?} runs, ${cov:-no coverage}, $new new inputs"
    return 0
  fi
  mkdir -p "$findings"
  kept=""
  for a in "$work/$t/artifacts"/*; do
    [ -e "$a" ] || continue
    cp "$a" "$findings/$t-$(basename "$a")"
    kept="$kept $findings/$t-$(basename "$a")"
  done
  cp "$log" "$findings/$t.log"
  what=$(grep -m 1 -o -E 'broken: .*|ERROR: [A-Za-z]*Sanitizer: [a-z-]*|ERROR: libFuzzer: [a-z-]*|runtime error: .*' "$log" ||
    echo "exit status $status")
  echo "fuzz $t: FAILED ($what) after ${runs:-?} runs; input:${kept:- none}; log: $findings/$t.log"
  return 1
}

failed=0
while [ $# -gt 0 ]; do
  batch=""
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    [ -x "$bin/${1}_fuzz" ] || { echo "fuzz: no target $1" >&2; exit 2; }
    run_one "$1" &
    batch="$batch $1"
    n=$((n + 1))
    shift
  done
  wait
  for t in $batch; do
    summarise "$t" || failed=1
    if [ "$merge" -eq 1 ] && [ "$(cat "$work/$t/status")" -eq 0 ]; then
      # Edges only, not hit counts: the corpus stays at tens of inputs, and
      # the hand-made seeds in it stay too.
      mkdir -p "$corpus/$t"
      if "$bin/${t}_fuzz" -merge=1 -use_counters=0 -max_len="$(max_len "$t")" "$corpus/$t" "$work/$t/new" \
           </dev/null >"$work/$t/merge.log" 2>&1; then
        echo "fuzz $t: corpus now $(find "$corpus/$t" -type f | wc -l) inputs"
      else
        mkdir -p "$findings"
        cp "$work/$t/merge.log" "$findings/$t-merge.log"
        echo "fuzz $t: the merge failed, corpus left as it was; log: $findings/$t-merge.log" >&2
        failed=1
      fi
    fi
  done
done
exit "$failed"
