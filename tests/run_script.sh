#!/usr/bin/env bash
# The quick start's run command as a newcomer meets it, on a copy of the
# scripts whose package and build tools are stand-ins that only record their
# calls: without a display it stops at once with a word about it, touching
# nothing; with one it asks apt only for the build set's missing packages,
# configures no tests and no benchmarks, builds only the two programs, and
# starts the window with the arguments given.
#   run_script.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

mkdir -p "$work/tree" "$work/bin"
cp -r "$source_dir/tools" "$work/tree/tools"
export CALLS_LOG=$work/calls.log
log=$CALLS_LOG
: >"$log"
# Every package is missing; apt-get, sudo and cmake record what they are
# asked; the "built" window program records how it was started.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$CALLS_LOG"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$work/window" <<'STUB'
#!/bin/sh
echo "window $*" >>"$CALLS_LOG"
STUB
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"\$CALLS_LOG"
if [ "\$1" = "--build" ]; then
  mkdir -p "\$2/app" && cp "$work/window" "\$2/app/glyphwick"
fi
STUB
chmod +x "$work/window"
chmod +x "$work/bin"/*
run() { env PATH="$work/bin:$PATH" "$@" "$work/tree/tools/run.sh" font.ttf; }

# No display: a clear word, status 1, and no package or build tool called.
for case in none wayland; do
  : >"$log"
  if [ "$case" = none ]; then
    out=$(run env -u DISPLAY -u WAYLAND_DISPLAY 2>&1) && fail "$case: run.sh succeeded"
    want="no display"
  else
    out=$(run env -u DISPLAY WAYLAND_DISPLAY=wayland-0 2>&1) && fail "$case: run.sh succeeded"
    want="Xwayland"
  fi
  grep -q "$want" <<<"$out" || fail "$case: the message does not say '$want': $out"
  [ ! -s "$log" ] || fail "$case: tools were called without a display: $(cat "$log")"
done

# A display: the build set only, the two programs only, then the window.
: >"$log"
run env DISPLAY=:99 >/dev/null 2>&1 || fail "run.sh failed with a display"
installed=$(sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$log" | tr ' ' '\n' | sort)
build_set=$("$work/tree/tools/setup.sh" --list build)
[ "$installed" = "$build_set" ] ||
  fail "apt-get was asked for $(echo $installed), not the build set $(echo $build_set)"
for package in libgtest-dev libbenchmark-dev clang xvfb lintian; do
  grep -qx "$package" <<<"$installed" && fail "the run command installs $package"
done
grep -q '^cmake -S \. -B build .*-DGLYPHWICK_TESTS=OFF -DGLYPHWICK_BENCH=OFF' "$log" ||
  fail "not configured without tests and benchmarks: $(grep '^cmake -S' "$log")"
grep -q '^cmake --build build .*--target glyphwick glyphwick-sheet$' "$log" ||
  fail "not built as the two programs only: $(grep '^cmake --build' "$log")"
grep -qx 'window font.ttf' "$log" || fail "the window was not started with its arguments"
[ "$(tail -n 1 "$log")" = "window font.ttf" ] || fail "something ran after the window started"

exit "$failed"
