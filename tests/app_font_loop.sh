#!/usr/bin/env bash
# The loop a type designer lives in, on the real program under an X server
# of its own, driven with real events: open a font from the command line,
# rebuild it in place and by rename, drop a broken build on the window, step
# through the faces of a collection, export the sheet with Ctrl+S, lose the
# program to kill -9 after typing, and come back with a long text whole.
#   app_font_loop.sh GLYPHWICK_BINARY XDND_DROP TTF OTF TTC
set -euo pipefail

binary=$1
xdnd=$2
ttf=$3
otf=$4
ttc=$5
source "$(dirname "$0")/app_x_common.sh"


title() { xprop -id "$wid" WM_NAME | sed 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/'; }
title_has() { title | grep -qF -- "$1"; }

# The value of the PNG text chunk KEYWORD of FILE (tEXt or uncompressed iTXt).
chunk() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
key = sys.argv[2].encode()
i = 8
while i + 8 <= len(data):
    n, kind = struct.unpack('>I4s', data[i:i + 8])
    body = data[i + 8:i + 8 + n]
    if kind in (b'tEXt', b'iTXt') and body.split(b'\0', 1)[0] == key:
        value = body.split(b'\0', 1)[1]
        if kind == b'iTXt':  # flag, method, language and translated keyword come first
            value = value[2:].split(b'\0', 2)[2]
        sys.stdout.write(value.decode('utf-8'))
        break
    i += 12 + n
PY
}

# Ctrl+S, then Return in the dialog: the sheet goes to the offered name in
# the offered folder ($HOME when nothing was exported yet).
export_sheet() {
  local expected=$1
  rm -f "$expected"
  xdotool mousemove --window "$wid" 300 100
  xdotool key ctrl+s
  dismiss_dialog "Export the sheet as PNG" Return 60 "no export dialog"
  wait_for 50 test -s "$expected" || fail "Ctrl+S wrote no $expected"
}

# 0. The Load Font dialog opens in the folder of the last font and lists
# the fonts there, whatever their letter case, and nothing else: the first
# name in the list is a font (a text file sorts before it).
mkdir -p "$work/fonts" "$LOCALAPPDATA/glyphwick"
cp "$otf" "$work/fonts/B.OTF"
cp "$ttf" "$work/fonts/c.ttf"
echo notes >"$work/fonts/a-notes.txt"
printf '[USER]\nworkingpath=%s\n' "$work/fonts" >"$settings"
pick_first_font() {
  xdotool mousemove --window "$wid" 52 16 click 1
  timeout 20 xdotool search --sync --onlyvisible --limit 1 --name "Select font file to load." \
    >/dev/null || fail "no Load Font dialog"
  sleep 0.5
  xdotool key "$@" Return
}
start_program
pick_first_font
wait_for 50 title_has "B.OTF - Glyphwick" || fail "first listed: $(title)"
pick_first_font Down
wait_for 50 title_has "c.ttf - Glyphwick" || fail "second listed: $(title)"
close_program
grep -qx "workingpath=$work/fonts" "$settings" || fail "workingpath: $(grep workingpath "$settings")"

# 1. A font on the command line opens at start, and the title names it.
cp "$ttf" "$work/build.ttf"
start_program "$work/build.ttf"
wait_for 50 title_has "build.ttf - Glyphwick" || fail "title: $(title)"
export_sheet "$HOME/build-40.png"
[ "$(chunk "$HOME/build-40.png" Family)" = "DejaVu Sans" ] || fail "first sheet: $(chunk "$HOME/build-40.png" Family)"

# 2. The build is replaced by rename, then rewritten in place: each time the
# sheet is rendered again with the new font within half a second.
cp "$otf" "$work/build.ttf.part"
mv "$work/build.ttf.part" "$work/build.ttf"
sleep 0.5
export_sheet "$HOME/build-40.png"
[ "$(chunk "$HOME/build-40.png" Family)" = "FreeSerif" ] || fail "after rename: $(chunk "$HOME/build-40.png" Family)"
cat "$ttf" >"$work/build.ttf"
sleep 0.5
export_sheet "$HOME/build-40.png"
[ "$(chunk "$HOME/build-40.png" Family)" = "DejaVu Sans" ] || fail "after writing in place: $(chunk "$HOME/build-40.png" Family)"

# 3. A broken file dropped on the preview keeps the font (the next export is
# still DejaVu Sans, and the title still names build.ttf).
printf 'not a font\n' >"$work/broken.ttf"
printf 'file://%s\r\n' "$work/broken.ttf" >"$work/drop.txt"
xdotool mousemove --window "$wid" 400 350
"$xdnd" "$wid" 400 350 text/uri-list "$work/drop.txt" || fail "the drop was not taken"
sleep 0.3
kill -0 "$app" || fail "the window died after the drop"
title_has "build.ttf - Glyphwick" || fail "title after the broken drop: $(title)"
export_sheet "$HOME/build-40.png"
[ "$(chunk "$HOME/build-40.png" Family)" = "DejaVu Sans" ] || fail "after the broken drop: $(chunk "$HOME/build-40.png" Family)"

# 4. Typed text survives kill -9 a second and a half later.
xdotool mousemove --window "$wid" 300 100 click 1
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 30 "Kept"
sleep 1.5
kill -9 "$app"
wait "$app" 2>/dev/null || true
grep -q '^usertexts=S2VwdA==' "$settings" || fail "typed text lost: $(grep usertexts "$settings")"

# 5. A collection: Ctrl+Page Down steps to its second face.
start_program "$ttc"
wait_for 50 title_has "(face 1 of" || fail "title: $(title)"
xdotool mousemove --window "$wid" 300 100
xdotool key ctrl+Next
wait_for 50 title_has "(face 2 of" || fail "Ctrl+Page Down: $(title)"
close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"

# 6. A 20 KB text dropped into the text field comes back whole after a
# restart, and the restored font renders it at once.
for i in $(seq 1 460); do printf 'line %03d of the long sample text, kept whole\n' "$i"; done >"$work/long.txt"
[ "$(wc -c <"$work/long.txt")" -ge 20000 ] || fail "sample too short"
start_program "$ttf"
xdotool mousemove --window "$wid" 300 100 click 1
sleep 0.2
xdotool key ctrl+a BackSpace
"$xdnd" "$wid" 300 100 "text/plain;charset=utf-8" "$work/long.txt" || fail "the text drop was not taken"
sleep 0.3
close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
start_program
wait_for 50 title_has "DejaVuSans.ttf - Glyphwick" || fail "restored font: $(title)"
export_sheet "$HOME/DejaVuSans-40.png"
chunk "$HOME/DejaVuSans-40.png" Text >"$work/restored.txt"
cmp -s "$work/restored.txt" "$work/long.txt" ||
  fail "the restored text differs: $(wc -c <"$work/restored.txt") of $(wc -c <"$work/long.txt") bytes"
close_program
echo "PASS"
