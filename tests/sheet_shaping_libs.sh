#!/usr/bin/env bash
# glyphwick-sheet loads the shaping libraries (HarfBuzz, FriBidi, and
# through them GLib, graphite2 and PCRE2) only for a run that shapes: they
# are no NEEDED entry of the program, a plain run ends without them mapped,
# and a run with --shape maps them through the shaping module and draws.
# OpenMP's runtime is never loaded: the program runs one thread.
# The objects mapped at exit come from a preloaded library that copies
# /proc/self/maps (maps_at_exit.c).
#   sheet_shaping_libs.sh SHEET_PROGRAM MAPS_AT_EXIT_LIBRARY FONT
set -euo pipefail
sheet=$1
maps_lib=$2
font=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
shaping='lib(harfbuzz|fribidi|glib-2|graphite2|pcre2)'

needed=$(readelf -d "$sheet" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^libfreetype' <<<"$needed" || fail "no libfreetype among the NEEDED entries: the reading is wrong"
if grep -E "^$shaping" <<<"$needed"; then fail "$sheet needs the shaping libraries above"; fi
if ldd "$sheet" | grep -E "$shaping"; then fail "$sheet loads the shaping libraries above at start"; fi
if ldd "$sheet" | grep -E 'libgomp'; then fail "$sheet loads OpenMP's runtime"; fi

# objects MAPS_FILE: the file names of what a run had mapped at its end.
objects() { awk '$6 ~ /\// {print $6}' "$1" | sort -u; }
# A sanitized build needs its runtime first among the preloaded objects.
preload=$maps_lib
asan=$(ldd "$sheet" | awk '$1 ~ /^libasan/ {print $3}')
[ -n "$asan" ] && preload="$asan $maps_lib"
run() {  # run MAPS_FILE ARGS...: a sheet of one line, its maps kept
  local maps=$1
  shift
  MAPS_AT_EXIT=$maps LD_PRELOAD=$preload "$sheet" "$font" -t "office fi AV" -s 24 \
    -o "$work/out.png" "$@" || fail "glyphwick-sheet $* failed"
  [ -s "$maps" ] || fail "no maps were copied at the end of the run with '$*'"
}

run "$work/plain.maps"
objects "$work/plain.maps" | grep -q libfreetype || fail "the plain run's maps lack FreeType: the reading is wrong"
if objects "$work/plain.maps" | grep -E "$shaping|glyphwick-shaper"; then
  fail "a plain run had the objects above mapped"
fi

run "$work/shaped.maps" --shape
if objects "$work/shaped.maps" | grep libgomp; then fail "a shaped run had OpenMP's runtime mapped"; fi
for object in glyphwick-shaper.so libharfbuzz libfribidi; do
  objects "$work/shaped.maps" | grep -q "$object" || fail "the run with --shape had no $object mapped"
done
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the run with --shape wrote no PNG"
exit "$failed"
