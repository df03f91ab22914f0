#!/usr/bin/env bash
# Configures and builds Glyphwick into a build folder.
#   tools/build.sh [--sanitize | --programs] [extra cmake arguments...]
#     (none)       everything: the programs, the tests, and the benchmarks
#                  when Google Benchmark is installed
#     --sanitize   the same with AddressSanitizer and UndefinedBehaviorSanitizer,
#                  no benchmarks, in build-sanitize
#     --programs   only glyphwick and glyphwick-sheet, with no test or
#                  benchmark configured (so none of their packages is needed)
# Prints the build folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
args=(-DGLYPHWICK_TESTS=ON -DGLYPHWICK_BENCH=AUTO)
targets=()
case "${1:-}" in
  --sanitize)
    shift
    build=build-sanitize
    args=(-DGLYPHWICK_TESTS=ON -DGLYPHWICK_SANITIZE=ON -DGLYPHWICK_BENCH=OFF
          -DCMAKE_BUILD_TYPE=Debug)
    ;;
  --programs)
    shift
    args=(-DGLYPHWICK_TESTS=OFF -DGLYPHWICK_BENCH=OFF)
    targets=(--target glyphwick glyphwick-sheet)
    ;;
esac
cmake -S . -B "$build" "${args[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}" >&2
echo "$build"
