#!/usr/bin/env bash
# Configures and builds Glyphwick into a build folder.
#   tools/build.sh [--sanitize] [extra cmake arguments...]
# Prints the build folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build=build-sanitize
  args+=(-DGLYPHWICK_SANITIZE=ON -DGLYPHWICK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build" "${args[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
