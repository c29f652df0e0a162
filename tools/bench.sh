#!/usr/bin/env bash
# make bench: fuggveny against its anchors side by side (tools/bench.py), the terminal frames'
# sizes, then the window's figures.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
echo "== fuggveny against its anchors (tools/bench.py)"
python3 tools/bench.py "$build"
echo
echo "== terminal frames (bench/TerminalGraphicsBench)"
"$build/bench/TerminalGraphicsBench" --benchmark_min_time=0.05 2>/dev/null |
  grep -vE '^(-+|Run on|CPU Caches|  L[123]|Load Average|\*\*\*)' || true
if [ -x tools/window_bench.sh ]; then
  echo
  echo "== window (tools/window_bench.sh)"
  tools/window_bench.sh "$build/fuggveny"
fi
