#!/usr/bin/env bash
# Builds Glyphwick with optimisation and runs every benchmark; the figures
# in docs/performance.md come from this script.
#   tools/bench.sh [BUILD_DIR]     (default: build-bench)
#   tools/bench.sh --goals [BUILD_DIR]   only the benchmarks of the goals below
# The engine benchmarks run four ways: with the default thread count, with
# OMP_NUM_THREADS=2, and with the default count while another process keeps
# one core busy, or while busy loops keep every other core busy. The window
# benchmarks run under a private X server. The whole-process benchmarks of
# glyphwick-sheet (against hb-view, against the one-process floor of
# bench/sheet_floor.cc, and its peak memory) run idle and with every other
# core busy. Each pair of processes runs side by side in one iteration, in
# alternating order; the figures are medians. The machine's load comes
# first, for the record.
#
# The goals, checked at the end from the JSON results (met / NOT met):
#   - glyphwick-sheet / hb-view <= 0.7 on every row (Latin and CJK; 1, 10 and
#     100 lines of 60 characters at 12, 40 and 100 px, 1000 at 12 px; plain
#     and with --shape), each measured back to back and with a pause of 3 s
#     before every run (a user's single run), idle and with every other core
#     busy: the table prints all four;
#   - glyphwick-sheet / floor <= 2.0 at 40 px for 10 x 60 Latin, back to
#     back and paused;
#   - peak resident memory <= 1.3 x the sheet's bytes + the font file's size
#     + 20 MiB for 1000 lines of 60 characters at 40 px;
#   - the engine (measure + render) of a 64-character line <= 0.6 x the bare
#     FreeType calls at 12 and 40 px, <= 1.0 x at 100 px;
#   - the window's Render of 10 x 60 at 100 px with its first draw <= 1.3 x
#     the composition alone;
#   - none of these worse with every other core busy.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build test fuzz
goals_only=0
if [ "${1:-}" = "--goals" ]; then
  goals_only=1
  shift
fi
build=${1:-build-bench}
out="$build/bench-results"
mkdir -p "$out"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHWICK_TESTS=ON -DGLYPHWICK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
b="$build/bench"
x() { xvfb-run -a -s "-screen 0 2400x1800x24 -nolisten tcp -noreset" "$@"; }
common=(--benchmark_min_time=0.3 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true)

echo "== load: $(uptime)"
json() { echo "--benchmark_out=$out/$1.json" --benchmark_out_format=json; }
if [ "$goals_only" = 1 ]; then
  line=(--benchmark_filter=RenderLine "${common[@]}")
  "$b/engine_bench" "${line[@]}" $(json engine)
  "$b/engine_bench" --busy-all "${line[@]}" $(json engine-busy)
  x "$b/app_bench" --benchmark_filter=FirstDraw --benchmark_counters_tabular=true $(json app)
  x "$b/app_bench" --busy-all --benchmark_filter=FirstDraw --benchmark_counters_tabular=true \
    $(json app-busy)
  "$b/cli_bench" --benchmark_counters_tabular=true --benchmark_filter='Versus|Peak' $(json cli)
  "$b/cli_bench" --busy-all --benchmark_counters_tabular=true --benchmark_filter='Versus|Peak' \
    $(json cli-busy)
else
echo "== engine: default threads"
"$b/engine_bench" "${common[@]}" $(json engine)
echo "== engine: OMP_NUM_THREADS=2"
OMP_NUM_THREADS=2 "$b/engine_bench" "${common[@]}"
echo "== engine: default threads, one core kept busy by another process"
"$b/engine_bench" --busy-core "${common[@]}"
echo "== engine: default threads, every other core kept busy"
"$b/engine_bench" --busy-all "${common[@]}" $(json engine-busy)
echo "== sheet composition, Render with its first draw, and start-up"
x "$b/app_bench" --benchmark_counters_tabular=true $(json app)
x "$b/app_bench" --busy-all --benchmark_filter=FirstDraw --benchmark_counters_tabular=true \
  $(json app-busy)
echo "== viewer redraw"
x "$b/viewer_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== settings file"
"$b/inifile_bench" --benchmark_counters_tabular=true
echo "== glyphwick-sheet against hb-view and the floor, peak memory, PNG encoding"
"$b/cli_bench" --benchmark_counters_tabular=true $(json cli)
echo "== the same with every other core kept busy"
"$b/cli_bench" --busy-all --benchmark_counters_tabular=true --benchmark_filter='Versus|Peak' \
  $(json cli-busy)
fi
echo "== load: $(uptime)"

echo "== goals"
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]

def rows(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return {}
    found = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or "error_occurred" in b:
            continue
        parts = [p for p in b["run_name"].split("/")
                 if not p.startswith(("min_time", "iterations", "real_time", "manual_time"))]
        found["/".join(parts)] = b
    return found

def verdict(label, value, bound, busy_value=None):
    ok = value <= bound and (busy_value is None or busy_value <= bound)
    busy = "" if busy_value is None else ", every other core busy %.2f" % busy_value
    print("%-44s %6.2f (goal <= %.2f%s)  %s" % (label, value, bound, busy,
                                              "met" if ok else "NOT met"))

cli, cli_busy = rows("cli"), rows("cli-busy")
# Each hb-view row four ways: back to back and after a pause of 3 s before
# every run, idle and with every other core busy; the goal holds for all.
print("%-34s %9s %9s %9s %9s" % ("glyphwick-sheet / hb-view", "b2b", "paused",
                                 "b2b busy", "p. busy"))
for name in sorted(n for n in cli if n.startswith("BM_SheetVersusHbView/") and
                   n.endswith("/pause_s:0")):
    row = name[len("BM_SheetVersusHbView/"):-len("/pause_s:0")]
    paused = name[:-1] + "3"
    values = [src.get(key, {}).get("ratio") for key in (name, paused)
              for src in (cli, cli_busy)]
    values = [values[0], values[2], values[1], values[3]]
    shown = ["%9.2f" % v if v is not None else "%9s" % "-" for v in values]
    ok = all(v is not None and v <= 0.7 for v in values)
    print("%-34s %s  %s" % (row, " ".join(shown), "met" if ok else "NOT met"))
for name, b in sorted(cli.items()):
    busy = cli_busy.get(name, {})
    if name.startswith("BM_SheetVersusHbView/"):
        continue
    elif name.startswith("BM_SheetVersusFloor/cjk:0/lines:10/px:40/"):
        verdict(name[3:], b["ratio"], 2.0, busy.get("ratio"))
    elif name.startswith("BM_PeakMemory/"):
        print("%-44s peak %.0f MiB, bound %.0f MiB" % (name[3:], b["peak_mib"], b["bound_mib"]))
        verdict("  peak / bound", b["peak_per_bound"], 1.0, busy.get("peak_per_bound"))
app, app_busy = rows("app"), rows("app-busy")
for name, b in sorted(app.items()):
    if name == "BM_RenderWithFirstDraw/100" and "ratio" in b:
        verdict(name[3:], b["ratio"], 1.3, app_busy.get(name, {}).get("ratio"))
eng, eng_busy = rows("engine"), rows("engine-busy")
for name, b in sorted(eng.items()):
    # The goal is the first Render of a line (warm:0); warm:1 is Render again.
    if name.startswith("BM_RenderLine/") and name.endswith("/warm:0") and "engine_per_limit" in b:
        bound = 1.0 if "/px:100/" in name else 0.6
        verdict(name[3:], b["engine_per_limit"], bound,
                eng_busy.get(name, {}).get("engine_per_limit"))
PY
