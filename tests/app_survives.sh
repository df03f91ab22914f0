#!/usr/bin/env bash
# The real program under an X server of its own, against the toolkit faults
# that used to end it and lose everything typed: an X error after the file
# dialog (a drag source that vanishes while a long Render keeps the window
# busy), a drop that arrives in pieces, and pastes of a megabyte and of
# twenty.
#   app_survives.sh GLYPHWICK_BINARY XDND_DROP FONT
set -euo pipefail

binary=$1
xdnd=$2
font=$3
source "$(dirname "$0")/app_x_common.sh"
long_text="$work/long.txt"
for i in $(seq 1 300); do echo WWWWWWWWWW; done >"$long_text"

start_program "$font"
alive() { kill -0 "$app" 2>/dev/null || fail "the window died ($1)"; }

# 1. Open the Load Font dialog and cancel it; the dialog's toolkit puts in
# an X error handler that ends the program.
xdotool mousemove --window "$wid" 52 16 click 1
dismiss_dialog "Select font file to load." Escape 20 "no Load Font dialog"
alive "after the dialog"

# 2. A long text at 100 px keeps the window busy; meanwhile a drag source
# enters and vanishes before the window answers it.
xdotool mousemove --window "$wid" 300 100 click 1
xdotool key ctrl+a BackSpace
"$xdnd" "$wid" 300 100 "text/plain;charset=utf-8" "$long_text" || fail "the text drop was not taken"
xdotool mousemove --window "$wid" 248 16 click 1  # into the size field
xdotool key ctrl+a
xdotool type "100"
xdotool mousemove --window "$wid" 720 107 click 1
sleep 0.2
"$xdnd" --vanish "$wid" 400 350 text/uri-list "$long_text"
for i in $(seq 1 30); do
  alive "after the vanished drag source"
  sleep 0.2
done

# 3. A text dropped in pieces (INCR) is answered with XdndFinished, so its
# sender does not wait for ever.
python3 -c "import sys; sys.stdout.write(('d' * 99 + '\n') * 3000)" >"$work/drop.txt"
"$xdnd" --incr "$wid" 300 100 "text/plain;charset=utf-8" "$work/drop.txt" ||
  fail "a drop in pieces was not finished"
alive "after a drop in pieces"

# 4. Pastes of about a megabyte and of twenty: the sender hands them over in
# pieces, which the toolkit's own transfer cannot take.
for lines in 10500 200000; do
  python3 -c "import sys; sys.stdout.write(('p' * 99 + '\n') * $lines)" >"$work/paste.txt"
  xclip -selection clipboard -loops 1 <"$work/paste.txt" &
  pids+=($!)
  sleep 0.5
  xdotool mousemove --window "$wid" 300 100 click 1
  xdotool key ctrl+a ctrl+v
  for i in $(seq 1 20); do
    alive "after a paste of $lines lines"
    sleep 0.2
  done
done
close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
# The field keeps what it can hold of the paste, and it was saved whole.
[ "$(wc -c <"$LOCALAPPDATA/glyphwick/glyphwick.txt")" -eq 32767 ] ||
  fail "saved text: $(wc -c <"$LOCALAPPDATA/glyphwick/glyphwick.txt") bytes"
head -c 100 "$LOCALAPPDATA/glyphwick/glyphwick.txt" | grep -q '^ppp' || fail "the paste did not arrive"
echo "PASS"
