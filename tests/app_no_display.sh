#!/usr/bin/env bash
# The real program where no display can be opened: DISPLAY unset (also in a
# Wayland session without Xwayland), empty, and naming a display that no
# server answers. Each time it says so in its own words, naming the
# display, ends with status 1, prints nothing on standard output and writes
# no settings.
#   app_no_display.sh GLYPHWICK_BINARY
set -uo pipefail
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# A display number no server on this machine has taken.
n=4000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

# case | the environment (env arguments) | the line expected on standard error
cases=(
  "unset|-u DISPLAY -u WAYLAND_DISPLAY|glyphwick: cannot open display \"\" (DISPLAY is not set)"
  "wayland|-u DISPLAY WAYLAND_DISPLAY=wayland-0|glyphwick: cannot open display \"\" (DISPLAY is not set; the window needs Xwayland)"
  "empty|-u WAYLAND_DISPLAY DISPLAY=|glyphwick: cannot open display \"\" (DISPLAY is empty)"
  "no server|-u WAYLAND_DISPLAY DISPLAY=:$n|glyphwick: cannot open display \":$n\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment expected <<<"$entry"
  home=$work/$name
  mkdir -p "$home"
  # shellcheck disable=SC2086 # the environment is words
  env -u LOCALAPPDATA $environment HOME="$home" XDG_CONFIG_HOME="$home/config" \
    timeout 20 "$binary" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
  [ "$(cat "$work/err")" = "$expected" ] ||
    fail "$name: standard error is '$(cat "$work/err")', not '$expected'"
  [ ! -s "$work/out" ] || fail "$name: printed '$(cat "$work/out")' on standard output"
  [ ! -e "$home/config/glyphwick" ] || fail "$name: wrote settings without a window"
done

exit "$failed"
