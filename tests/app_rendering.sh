#!/usr/bin/env bash
# The Rendering menu of the real program, under an X server of its own: a
# settings file without its keys renders as always (grey text, no colour
# fringes); choosing lcd in the menu renders at once with colour fringes;
# black text on a white background renders at once too; the choices are
# saved under their keys and come back at the next start.
#   app_rendering.sh GLYPHWICK_BINARY FONT_FILE
set -euo pipefail

binary=$1
font=$2
source "$(dirname "$0")/app_x_common.sh"

mkdir -p "$LOCALAPPDATA/glyphwick"
printf '[USER]\nfontsize=24\nusertexts=%s\n' "$(printf 'Hamburgefonstiv' | base64)" >"$settings"

# The text of the sheet's first line on screen, one "r g b" line per pixel:
# from the viewer's image origin at window (16, 198), the line's text area
# starts 10 pixels in; its first 150 columns and 19 rows hold no guide.
line_pixels() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -crop 150x19+27+209 +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' '/^[0-9]/ { print $3, $4, $5 }'
}
# Pixels whose red, green and blue all differ: subpixel fringes.
fringes() { line_pixels | awk '$1 != $2 && $2 != $3 && $1 != $3 { n++ } END { print n + 0 }'; }
# Pixels darker than a quarter in every channel.
dark_pixels() { line_pixels | awk '$1 < 64 && $2 < 64 && $3 < 64 { n++ } END { print n + 0 }'; }
fringed() { [ "$(fringes)" -gt 20 ]; }
# Inside the line image's outer frame, beside the text: the line's background.
pixel() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" info:
}
line_background_is() { [ "$(pixel 19 201)" = "$1" ]; }
sheet_shown() { [ "$(pixel 16 198)" != "51,51,51" ]; }

# Picks item ITEM (from 1) of submenu GROUP (from 1) of the Rendering menu.
choose() {
  xdotool mousemove --window "$wid" 361 16 click 1
  sleep 0.7
  for ((i = 0; i < $1; i++)); do xdotool key Down; done
  xdotool key Right
  for ((i = 1; i < $2; i++)); do xdotool key Down; done
  xdotool key Return
}

start_program "$font"
wait_for 50 sheet_shown || fail "no sheet at start"
sleep 0.5
[ "$(fringes)" -eq 0 ] || fail "the default rendering has $(fringes) fringed pixels"
default_background=$(pixel 19 201)
[ "$default_background" != "255,255,255" ] || fail "the default line background is white"

choose 2 3  # Anti-aliasing: lcd
wait_for 50 fringed || fail "lcd chosen, but $(fringes) fringed pixels"

choose 3 2  # Text colour: black
choose 4 2  # Background: white
wait_for 50 line_background_is 255,255,255 || fail "line background after choosing white: $(pixel 19 201)"
[ "$(dark_pixels)" -gt 30 ] || fail "black text: only $(dark_pixels) dark pixels"
fringed || fail "black on white in lcd: $(fringes) fringed pixels"

close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
for key in antialias=lcd foreground=000000FF background=FFFFFFFF; do
  grep -q "^$key\b" "$settings" || fail "$key not saved: $(grep -v usertexts "$settings")"
done
grep -q '^hinting=' "$settings" && fail "hinting saved though it was not changed"

# The next start renders as chosen.
start_program "$font"
wait_for 50 sheet_shown || fail "no sheet at the second start"
wait_for 50 line_background_is 255,255,255 || fail "second start: line background $(pixel 19 201)"
fringed || fail "second start: $(fringes) fringed pixels"
close_program

# A file whose keys name nothing known renders as the defaults.
sed -i 's/^antialias=.*/antialias=cleartype/; s/^background=.*/background=white/' "$settings"
sed -i '/^foreground=/d' "$settings"
start_program "$font"
wait_for 50 sheet_shown || fail "no sheet at the third start"
sleep 0.5
[ "$(pixel 19 201)" = "$default_background" ] || fail "unknown background: $(pixel 19 201)"
[ "$(fringes)" -eq 0 ] || fail "unknown anti-aliasing: $(fringes) fringed pixels"
close_program
echo "PASS: the Rendering menu renders at once and its choices are kept"
