#!/usr/bin/env bash
# The real program driven as a user drives it, under an X server of its own
# (so that pointer moves and key presses cannot reach other tests): start,
# pick a font in the Load Font dialog, type a line, press Render, check the
# sheet's pixels on screen; Escape in the text leaves the window open, Ctrl+Q
# closes it.
#   app_e2e.sh GLYPHWICK_BINARY FONT_FILE VERSION
set -euo pipefail

binary=$1
font=$2
version=$3
source "$(dirname "$0")/app_x_common.sh"

start_program
xprop -id "$wid" WM_CLASS | grep -q '"glphwck"' || fail "window class: $(xprop -id "$wid" WM_CLASS)"
name=$(xprop -id "$wid" WM_NAME)
[ "$name" = "WM_NAME(STRING) = \"Glyphwick v.$version\"" ] || fail "title: $name"

# The colour of window pixel (x, y), as "r,g,b".
pixel() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" info:
}

# The width of the first line image on screen: where its outer frame's
# colour ends along a row just inside its top edge; 0 when the line runs
# past the viewer's right edge.
first_line_width() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -crop 784x1+16+203 +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' '/^[0-9]/ { if ($3 == 81 && $4 == 42 && $5 == 42) last = $1 } END { print last ? last + 1 : 0 }'
}

pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

# The viewer's image origin is at window (16, 198), right of and below its
# rulers; nothing is shown yet
# (once the window has drawn itself).
wait_for 50 pixel_is 16 198 51,51,51 || fail "viewer not empty at start: $(pixel 16 198)"

# Load Font: the dialog appears; the path is pasted into its location field.
xdotool mousemove --window "$wid" 52 16 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --limit 1 --name "Select font file to load.") ||
  fail "no Load Font dialog"
dialog_gone() { ! xdotool search --onlyvisible --name "Select font file to load."; }
printf '%s' "$font" | xclip -selection clipboard -loops 10 2>/dev/null &
pids+=($!)
for attempt in 1 2 3; do
  xdotool mousemove --window "$dialog" 200 200
  sleep 0.3
  xdotool key ctrl+l
  sleep 0.7
  xdotool key ctrl+a ctrl+v
  sleep 0.3
  xdotool key Return
  if wait_for 40 dialog_gone; then
    break
  fi
done
xdotool search --onlyvisible --name "Select font file to load." >/dev/null 2>&1 && fail "the dialog did not take the path"

# Loading renders the prompt at once: the outer frame's colour over the
# sheet background stands at the image origin.
wait_for 50 pixel_is 16 198 81,42,42 ||
  fail "no sheet after loading: $(pixel 16 198)"
# The prompt's first line is wider than the viewer.
[ "$(first_line_width)" -eq 0 ] || fail "prompt line ends at $(first_line_width)"

# Type a short line over the prompt and press Render.
xdotool mousemove --window "$wid" 300 100 click 1
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 30 "Hi"
xdotool mousemove --window "$wid" 720 107 click 1
for ((i = 0; i < 50; i++)); do
  width=$(first_line_width)
  [ "$width" -gt 0 ] && break
  sleep 0.1
done
[ "$width" -gt 20 ] && [ "$width" -lt 200 ] || fail "Render did not show the short line: width $width"
[ "$(pixel 16 198)" = "81,42,42" ] || fail "sheet corner: $(pixel 16 198)"
# Right of the short line the sheet background shows (the window's colour).
[ "$(pixel $((16 + width + 5)) 203)" = "51,51,51" ] || fail "right of the line: $(pixel $((16 + width + 5)) 203)"

# A click on "fi" turns shaping on: the line is rendered again at once
# (still there) and the toggle is saved.
xdotool mousemove --window "$wid" 292 16 click 1
sleep 0.5
wait_for 50 pixel_is 16 198 81,42,42 || fail "no sheet after fi: $(pixel 16 198)"
[ "$(first_line_width)" -gt 20 ] || fail "shaped line width $(first_line_width)"

# Escape while typing keeps the window (and the text); Ctrl+Q closes it,
# which saves and ends the program with status 0.
xdotool mousemove --window "$wid" 300 100
xdotool key Escape
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "Escape in the text field ended the program"
close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
grep -q '^usertexts=SGk=' "$LOCALAPPDATA/glyphwick/glyphwick.cfg" || fail "typed text not saved"
grep -q '^shaping=1' "$LOCALAPPDATA/glyphwick/glyphwick.cfg" || fail "the fi toggle was not saved"
echo "PASS: the line \"Hi\" is $width pixels wide on screen"
