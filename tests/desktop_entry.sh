#!/usr/bin/env bash
# The desktop entry and the AppStream entry as a desktop and a software
# centre read them: both pass their validators, the desktop entry hands the
# file over to the program, both declare the same font types, and the
# AppStream entry names the installed programs and a screenshot the tree
# has.
#   desktop_entry.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
desktop=$source_dir/data/glyphwick.desktop
metainfo=$(ls "$build"/data/*.metainfo.xml)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
grep -E ': (error|warning):' <<<"$out" && fail "desktop-file-validate complains"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Exec)" = "glyphwick %f" ] || fail "Exec is '$(value Exec)', not 'glyphwick %f'"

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
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "file name $(basename "$metainfo") for id $id"

screenshot=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
case "$screenshot" in
  https://*/docs/images/window.png) [ -f "$source_dir/docs/images/window.png" ] ||
                                      fail "no docs/images/window.png in the tree" ;;
  *) fail "screenshot $screenshot is not the tree's docs/images/window.png" ;;
esac
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version"

exit "$failed"
