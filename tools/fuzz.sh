#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS on a copy of its committed
# seed corpus. A crash leaves its input in the build folder and fails the run.
set -euo pipefail
seconds=${1:-5}
build=${2:-build-fuzz}
cd "$(dirname "$0")/.."
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUGGVENY_FUZZ=ON -DFUGGVENY_TESTS=OFF -DFUGGVENY_BENCH=OFF >/dev/null
fi
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  exit 1
fi
for target in "$build"/fuzz/*Fuzz; do
  name=$(basename "$target" Fuzz)
  work=$(mktemp -d)
  log="$build/fuzz/$name.log"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" \
      "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz $name: FAILED (see $log)" >&2
    rm -rf "$work"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz $name: $runs inputs in ${seconds} s, no failure"
  rm -rf "$work"
done
