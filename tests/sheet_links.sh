#!/usr/bin/env bash
# glyphwick-sheet runs where no window system is installed: neither the
# program nor any library it loads names the toolkit, X11 or Fontconfig
# (loading them cost a small sheet about a quarter of its time). The window
# program is read the same way and must name them, so a reading that finds
# nothing cannot pass for a clean one.
#   sheet_links.sh SHEET_PROGRAM WINDOW_PROGRAM
set -euo pipefail
sheet=$1
window=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
windowing='^lib(fltk|X11|Xext|Xft|Xrender|Xcursor|Xfixes|Xinerama|xcb|fontconfig)[^a-z]'

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
loaded() { ldd "$1" | awk '{print $1}'; }

sheet_needed=$(needed "$sheet")
[ -n "$sheet_needed" ] || fail "no NEEDED entries read from $sheet"
if grep -E "$windowing" <<<"$sheet_needed"; then fail "$sheet needs the libraries above"; fi
if loaded "$sheet" | grep -E "$windowing"; then fail "$sheet loads the libraries above"; fi

for library in libfltk libX11 libfontconfig; do
  grep -q "^$library" <<<"$(needed "$window")" ||
    fail "$window does not need $library: the reading is wrong"
done
exit "$failed"
