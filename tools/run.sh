#!/usr/bin/env bash
# Installs what building and running need (and only what is missing), builds
# the two programs and starts the window. The window needs a display: an X
# session, or a Wayland session with Xwayland; without one this stops before
# installing or building anything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "tools/run.sh: DISPLAY is not set: the window needs X11, which a Wayland session offers through Xwayland" >&2
  else
    echo "tools/run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the window needs a desktop session; glyphwick-sheet renders without one" >&2
  fi
  exit 1
fi
tools/setup.sh build
build=$(tools/build.sh --programs | tail -n 1)
exec "$build/app/glyphwick" "$@"
