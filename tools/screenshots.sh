#!/usr/bin/env bash
# Remakes the README pictures from a build:
#   docs/images/window.png  the window with a real font rendered, taken under
#                           a private Xvfb (the font loaded through the Load
#                           Font dialog, the text and size from a prepared
#                           settings file)
#   docs/images/sheet.png   a waterfall made by glyphwick-sheet
#
#   tools/screenshots.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app="$build/app/glyphwick"
sheet="$build/cli/glyphwick-sheet"
font=$(fc-match -f '%{file}' 'DejaVu Sans:style=Book')
text=$'Glyphwick shows exactly how\na font renders: AVAT Wy fi 0123'
out=docs/images
mkdir -p "$out"

# The sheet: the same text as a waterfall, bold, straight from the tool.
"$sheet" "$font" -t "$text" --sizes 14,20,28,40 -b -o "$out/sheet.png"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The window reads its text and size from the settings file at start-up.
mkdir -p "$work/appdata/glyphwick"
printf '[WINDOW]\nX=0\nY=0\nW=800\nH=500\nD=0\n[USER]\nfontsize=40\nworkingpath=\nusertexts=%s\n' \
  "$(printf '%s' "$text" | base64 -w0)" >"$work/appdata/glyphwick/glyphwick.cfg"

cat >"$work/shoot.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 font=$2 shot=$3
"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wid=$(xdotool search --sync --classname glphwck | head -n 1)
printf '%s' "$font" | xclip -selection clipboard 2>/dev/null
# Load Font opens the GTK dialog, whose location field gets the path from
# the clipboard. On a busy machine the dialog can miss keys,
# so the whole load is tried again until the viewer shows a sheet.
for attempt in 1 2 3 4 5; do
  sleep 1
  xdotool mousemove --window "$wid" 50 16 click 1
  dialog=$(xdotool search --sync --onlyvisible --name 'Select font file to load.' | head -n 1)
  sleep $((attempt))
  # A click in the file list gives the dialog the keyboard; Ctrl+L opens
  # its location field.
  xdotool mousemove --window "$dialog" 400 300 click 1
  sleep 0.5
  xdotool key ctrl+l
  sleep $((attempt))
  xdotool key ctrl+a ctrl+v
  sleep 0.5
  xdotool key Return
  sleep $((attempt))
  # A dialog still open (the path did not arrive): close it and try again.
  if xdotool search --onlyvisible --name 'Select font file to load.' >/dev/null 2>&1; then
    xdotool key Escape
    continue
  fi
  # Leave the pointer on the sheet so that the readout shows a position.
  xdotool mousemove --window "$wid" 160 260
  sleep 0.5
  import -window "$wid" "$shot"
  # The viewer area holds more than its background once a sheet is shown.
  colours=$(convert "$shot" -crop 600x250+20+200 +repage -format %k info:)
  if [ "$colours" -gt 8 ]; then
    exit 0
  fi
done
echo "screenshots: the font did not load in the window" >&2
exit 1
INNER
chmod +x "$work/shoot.sh"
# GTK's dialog keeps its recent-files list under the data folder: a private one.
mkdir -p "$work/data"
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
  "$work/shoot.sh" "$app" "$font" "$work/window.png"
# Small files for the repository: palette-free, strongest compression.
convert "$work/window.png" -strip -define png:compression-level=9 "$out/window.png"
echo "wrote $out/window.png and $out/sheet.png"
