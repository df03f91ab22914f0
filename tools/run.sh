#!/usr/bin/env bash
# Installs what is missing, builds Glyphwick and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=$(tools/build.sh | tail -n 1)
exec "$build/app/glyphwick" "$@"
