#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them in turn.
#   tools/fuzz.sh [SECONDS]     each harness runs SECONDS seconds (default 20)
# Each harness first replays its past findings (fuzz/regressions/<name>/),
# then fuzzes a copy of its seed corpus (fuzz/corpus/<name>/) in a work
# folder, so the committed corpus never changes. A finding leaves its input
# in the work folder and makes the script fail.
# Environment: GLYPHWICK_FUZZ_BUILD (build folder, default build-fuzz),
# GLYPHWICK_FUZZ_WORK (work folder, default fuzz/corpus-work).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
case "$seconds" in '' | *[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;; esac
build=${GLYPHWICK_FUZZ_BUILD:-$root/build-fuzz}
work=${GLYPHWICK_FUZZ_WORK:-$root/fuzz/corpus-work}

tools/setup.sh build fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DGLYPHWICK_FUZZ=ON -DGLYPHWICK_TESTS=OFF \
  -DGLYPHWICK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t harnesses < "$build/fuzz/harnesses.txt"

source tools/sanitizer-env.sh
# Two threads: the parallel pixel loops still split their rows, without the
# cost of a full team for every glyph.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}"

failed=0
summary=()
for name in "${harnesses[@]}"; do
  [ -n "$name" ] || continue
  bin="$build/fuzz/fuzz_$name"
  dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  if ! cmake --build "$build" --target "fuzz_$name" -j"$(nproc)" >"$dir/build.log" 2>&1; then
    echo "fuzz $name: build failed, see $dir/build.log" >&2
    summary+=("$name: build failed")
    failed=1
    continue
  fi
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$dir/corpus/"
  fi

  regressions=()
  if [ -d "fuzz/regressions/$name" ]; then
    while IFS= read -r -d '' file; do regressions+=("$file"); done \
      < <(find "fuzz/regressions/$name" -type f ! -name '*.md' -print0 | sort -z)
  fi
  if [ ${#regressions[@]} -gt 0 ] &&
     ! "$bin" "${regressions[@]}" >"$dir/regressions.log" 2>&1; then
    echo "fuzz $name: a past finding fails again, see $dir/regressions.log" >&2
    summary+=("$name: a past finding fails again")
    failed=1
  fi

  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096
           -artifact_prefix="$dir/findings/")
  if [ -f "fuzz/$name.dict" ]; then
    options+=(-dict="fuzz/$name.dict")
  fi
  echo "fuzz $name: ${seconds}s" >&2
  rc=0
  "$bin" "${options[@]}" "$dir/corpus" >"$dir/fuzz.log" 2>&1 || rc=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -n 1)
  stats=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$dir/fuzz.log" | tail -n 1 || true)
  if [ "$rc" -eq 0 ]; then
    result="no finding"
  else
    result="FINDING (exit $rc): $(ls "$dir/findings" | tr '\n' ' ')see $dir/fuzz.log"
    failed=1
  fi
  summary+=("$name: ${execs:-?} executions, ${stats:-no stats}, $result")
done

echo "--- fuzzing summary (${seconds}s per harness)"
printf '%s\n' "${summary[@]}"
exit "$failed"
