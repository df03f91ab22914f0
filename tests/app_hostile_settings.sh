#!/usr/bin/env bash
# The real program with settings files no saved window would leave, under a
# private X server with a 1600 x 1200 screen:
#  - geometry far outside what a window can use (sizes of 0, -5 and
#    2147483647, positions at the ends of int) gives a window of at least
#    its minimum size, 400 x 300, inside the screen, and that is what the
#    close saves back;
#  - a settings save past the file-size limit (ulimit -f) is a failure the
#    program reports ("cannot write ini!"), not a signal that ends it, and
#    the settings file stays as it was.
#   app_hostile_settings.sh GLYPHWICK_BINARY
set -euo pipefail
real_binary=$1
binary=$real_binary
source "$(dirname "$0")/app_x_common.sh"

mkdir -p "$LOCALAPPDATA/glyphwick"

# The window's geometry as the X server has it: "x y w h".
window_geometry() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# Fails unless the box "x y w h" is at least 400 x 300 and inside the screen.
check_box() {
  local what=$1 x y w h
  read -r x y w h <<<"$2"
  { [ "$w" -ge 400 ] && [ "$h" -ge 300 ] && [ "$w" -le 1600 ] && [ "$h" -le 1200 ] &&
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1600 ] && [ $((y + h)) -le 1200 ]; } ||
    fail "$what: $x $y $w $h is not a usable box on the 1600 x 1200 screen"
}

saved() { sed -n "s/^$1=\\([-0-9]*\\)\\r\\?\$/\\1/p" "$settings" | head -n 1; }

for geometry in "X=-2147483648 Y=2147483647 W=0 H=-5 D=99" "X=0 Y=0 W=2147483647 H=2147483647 D=0"; do
  { echo "[WINDOW]"; tr ' ' '\n' <<<"$geometry"; printf '[USER]\nfontsize=40\nworkingpath=\nusertexts=\n'; } >"$settings"
  start_program
  check_box "window from $geometry" "$(window_geometry)"
  close_program 200 150
  [ "$rc" -eq 0 ] || fail "exit status $rc with $geometry"
  check_box "saved from $geometry" "$(saved X) $(saved Y) $(saved W) $(saved H)"
done

# A settings file of 100 KiB and files limited to 64 KiB: the close's
# rewrite cannot be written whole.
{
  printf '[WINDOW]\nX=20\nY=20\nW=300\nH=500\nD=0\n[USER]\nfontsize=40\nworkingpath=\nusertexts=\n'
  for ((i = 0; i < 1600; i++)); do printf '; padding line %04d of the settings file .......\n' "$i"; done
} >"$settings"
[ "$(stat -c %s "$settings")" -gt $((64 * 1024)) ] || fail "the padded settings file is too small"
cp "$settings" "$work/settings-before"
printf '#!/usr/bin/env bash\nulimit -f 64\nexec "%s" "$@"\n' "$real_binary" >"$work/limited"
chmod +x "$work/limited"
binary="$work/limited"
# The close has a value to change (a window writes only those): the stored
# width is below the window's least, 400.
start_program
close_program 200 150
[ "$rc" -eq 0 ] || fail "exit status $rc under a file-size limit (153 is SIGXFSZ)"
grep -qF 'cannot write ini!' "$work/stderr" || fail "the failed save was not reported"
cmp -s "$settings" "$work/settings-before" || fail "the settings file changed"
leftovers=$(ls -A "$LOCALAPPDATA/glyphwick" | grep -vx -e 'glyphwick.cfg' -e 'glyphwick.txt' || true)
[ -z "$leftovers" ] || fail "left beside the settings file: $leftovers"
echo "PASS"
