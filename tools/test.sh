#!/usr/bin/env bash
# Installs what the tests need (only what is missing), builds Glyphwick and
# runs every test.
#   tools/test.sh              plain build
#   tools/test.sh --sanitize   the same tests under AddressSanitizer and
#                              UndefinedBehaviorSanitizer
# The window tests get a private X server of their own (Xvfb), whatever
# display the caller has, so nothing appears on the desktop. It must not
# reset when its last client leaves (-noreset): while it resets it refuses
# new clients, and the window tests come and go by the hundred.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build test package
build=$(tools/build.sh "$@" | tail -n 1)
source tools/sanitizer-env.sh
xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
