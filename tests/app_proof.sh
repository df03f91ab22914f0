#!/usr/bin/env bash
# The proofing panel of the real program, under an X server of its own,
# driven with real pointer and key events: a variable font shows its axes;
# dragging the first axis's slider renders the sheet anew without Render;
# with Live on (from the settings file) a typed key renders too; the axes
# are saved under the font's own key and Live under its own.
#   app_proof.sh GLYPHWICK_BINARY VARIABLE_FONT_FILE
set -euo pipefail

binary=$1
font=$2
source "$(dirname "$0")/app_x_common.sh"

mkdir -p "$LOCALAPPDATA/glyphwick"
printf '[USER]\nfontsize=40\nlive=1\nusertexts=%s\n' "$(printf 'Wave' | base64)" >"$settings"

# The first line's text on screen (the viewer's image starts at window
# (16, 198)), as one checksum of its pixels.
line_sum() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -crop 150x40+27+209 +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}
pixel() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" info:
}
sheet_shown() { [ "$(pixel 16 198)" != "51,51,51" ]; }
changed_from() { [ "$(line_sum)" != "$1" ]; }

start_program "$font"
wait_for 50 sheet_shown || fail "no sheet at start"
sleep 0.5
before=$(line_sum)

# The first axis's slider: the panel starts at x 560, its axis list at
# y 252, the slider 16 rows under the list's top, 158 wide.
xdotool mousemove --window "$wid" 570 277 mousedown 1
for x in 600 640 680 700; do xdotool mousemove --window "$wid" "$x" 277; sleep 0.05; done
xdotool mouseup 1
wait_for 50 changed_from "$before" || fail "the slider was dragged, the sheet stayed as it was"
dragged=$(line_sum)

# Live: a key typed at the end of the text renders without Render.
xdotool mousemove --window "$wid" 300 100 click 1
xdotool key End
xdotool type --delay 50 "s"
wait_for 50 changed_from "$dragged" || fail "Live on, a key typed, the sheet stayed as it was"

close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
grep -q '^live=1' "$settings" || fail "live not kept: $(grep -v usertexts "$settings")"
grep -Eq '^proof[0-9a-f]{16}=[a-z]{4}=[0-9.-]+' "$settings" ||
  fail "the axis moved is not kept for the font: $(grep -v usertexts "$settings")"
