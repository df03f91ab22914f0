#!/usr/bin/env bash
# The desktop entry and the AppStream entry as a desktop and a software
# centre read them: both pass their validators without a single remark
# (desktop-file-validate's hints and appstreamcli's pedantic notes
# included), the desktop entry is named after the AppStream id, has one
# main category and hands the file over to the program, both declare the
# same font types, and the AppStream entry names the installed programs, a
# licence and a screenshot the tree has.
#   desktop_entry.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

desktops=("$source_dir"/data/*.desktop)
[ ${#desktops[@]} -eq 1 ] || fail "not one desktop entry in data/: ${desktops[*]}"
desktop=${desktops[0]}
id=$(basename "$desktop" .desktop)
[ "$id" = "$(tr '[:upper:]' '[:lower:]' <<<"$id")" ] || fail "the id $id has capitals"
metainfo=$build/data/$id.metainfo.xml
[ -f "$metainfo" ] || { echo "FAIL: no $metainfo for the desktop entry $id.desktop" >&2; exit 1; }

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate remarks: $out"
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -E '^[EWIP]: ' <<<"$out" && fail "appstreamcli validate --pedantic remarks"

value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Exec)" = "glyphwick %f" ] || fail "Exec is '$(value Exec)', not 'glyphwick %f'"
# One main category of the desktop menus (Graphics), and the additional
# one of a program that shows files.
[ "$(value Categories)" = "Graphics;Viewer;" ] || fail "Categories is '$(value Categories)'"

types_desktop=$(value MimeType | tr ';' '\n' | sed '/^$/d' | sort)
types_metainfo=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)
for type in font/ttf font/otf font/collection application/x-font-ttf application/vnd.ms-opentype; do
  grep -qx "$type" <<<"$types_desktop" || fail "the desktop entry does not declare $type"
done
[ "$types_desktop" = "$types_metainfo" ] ||
  fail "the font types differ: desktop $(echo $types_desktop), AppStream $(echo $types_metainfo)"

binaries=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo" | sort | tr '\n' ' ')
[ "$binaries" = "glyphwick glyphwick-sheet " ] || fail "provided binaries: $binaries"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the AppStream entry does not launch $(basename "$desktop")"
[ "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")" = "$id" ] || fail "the AppStream id is not $id"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "no MIT project_license"
categories=$(sed -n 's:.*<category>\(.*\)</category>.*:\1:p' "$metainfo" | tr '\n' ';')
[ "$categories" = "$(value Categories)" ] || fail "AppStream categories $categories"

screenshot=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
case "$screenshot" in
  https://*/docs/images/window.png) [ -f "$source_dir/docs/images/window.png" ] ||
                                      fail "no docs/images/window.png in the tree" ;;
  *) fail "screenshot $screenshot is not the tree's docs/images/window.png" ;;
esac
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version"

exit "$failed"
