#!/usr/bin/env bash
# make bench: the Google Benchmark programs of bench/, then the whole-process figures.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for b in "$build"/bench/*Bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 2>/dev/null | grep -vE '^(-+|Run on|CPU Caches|  L[123]|Load Average|\*\*\*)' || true
done
echo "== whole process (tools/session_bench.py)"
python3 tools/session_bench.py "$build/fuggveny"
if [ -x tools/window_bench.sh ]; then
  echo "== window (tools/window_bench.sh)"
  tools/window_bench.sh "$build/fuggveny"
fi
