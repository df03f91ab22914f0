#!/usr/bin/env bash
# Builds Glyphwick with optimisation and runs every benchmark; the figures
# in the README's Performance section come from this script.
#   tools/bench.sh [BUILD_DIR]     (default: build-bench)
# The engine benchmarks run four ways: with the default thread count, with
# OMP_NUM_THREADS=2, and with the default count while another process keeps
# one core busy, or while busy loops keep every other core busy. The window
# benchmarks run under a private X server. The whole-process benchmarks of
# glyphwick-sheet (against hb-view, against the one-process floor of
# bench/sheet_floor.cc, and its peak memory) run idle and with every other
# core busy. Each pair of processes runs side by side in one iteration, in
# alternating order; the figures are medians. The machine's load comes
# first, for the record.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHWICK_TESTS=ON -DGLYPHWICK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
b="$build/bench"
x() { xvfb-run -a -s "-screen 0 2400x1800x24 -nolisten tcp" "$@"; }
common=(--benchmark_min_time=0.3 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true)

echo "== load: $(uptime)"
echo "== engine: default threads"
"$b/engine_bench" "${common[@]}"
echo "== engine: OMP_NUM_THREADS=2"
OMP_NUM_THREADS=2 "$b/engine_bench" "${common[@]}"
echo "== engine: default threads, one core kept busy by another process"
"$b/engine_bench" --busy-core "${common[@]}"
echo "== engine: default threads, every other core kept busy"
"$b/engine_bench" --busy-all "${common[@]}"
echo "== sheet composition and start-up"
x "$b/app_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== viewer redraw"
x "$b/viewer_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== settings file"
"$b/inifile_bench" --benchmark_counters_tabular=true
echo "== glyphwick-sheet against hb-view and the floor, peak memory, PNG encoding"
"$b/cli_bench" --benchmark_counters_tabular=true
echo "== the same with every other core kept busy"
"$b/cli_bench" --busy-all --benchmark_counters_tabular=true --benchmark_filter='Sheet|Peak'
echo "== load: $(uptime)"
