#!/usr/bin/env bash
# Runs two builds of glyphwick-sheet over the same set of jobs and says
# whether each wrote the same bytes: the PNG, standard output (--metrics)
# and standard error (with the program's path taken out), and the exit
# status. A change meant only to make the program faster or leaner must
# leave every row "same".
#   tools/compare_sheets.sh SHEET_A SHEET_B [WORK_DIR] [--large]
# The set: Latin (DejaVu Sans) and CJK (WenQuanYi Micro Hei) at 12, 40 and
# 100 px, bold, italic, both, shaped (Latin, Arabic right to left), a
# waterfall, 1, 10 and 1000 lines, a collection's second face, and failure
# cases (no font, not a font, bad size, nothing to draw, a sheet past the
# budget). --large adds 10,000 lines at 12 and 40 px (about 0.6 and 4 GB of
# pixels: minutes, and the second needs a build that streams its sheet).
# Exits 1 when any job differs, 2 when the fonts are missing.
set -uo pipefail
a=$(readlink -f "$1") b=$(readlink -f "$2")
work=${3:-$(mktemp -d /tmp/compare-sheets-XXXXXX)}
large=0
[ "${4:-}" = --large ] && large=1
mkdir -p "$work"
latin=$(fc-match -f '%{file}' 'DejaVu Sans:style=Book')
cjk=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')
case "$latin$cjk" in *DejaVuSans.ttf*wqy*) ;; *)
  echo "needs fonts-dejavu-core and fonts-wqy-microhei (fc-match found '$latin', '$cjk')" >&2
  exit 2 ;;
esac

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
latin = ["The quick brown fox jumps over the lazy dog while it sleeps.",
         "Pack my box with five dozen liquor jugs, said the old sailor",
         "Sphinx of black quartz, judge my vow: AVAT WAVE LTA fi ffl T",
         "How vexingly quick daft zebras jump; 0123456789 +-*/= ()[]{}"]
cjk = "".join(chr(c) for c in range(0x4e00, 0x4e00 + 400, 3))
def write(name, lines):
    with open(f"{work}/{name}.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
for n in (1, 10, 1000, 10000):
    write(f"latin{n}", [latin[i % 4] for i in range(n)])
    write(f"cjk{n}", [cjk[(i * 7) % 73:][:60] for i in range(n)])
write("arabic", ["\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645 123 abc",
                 "\u0641\u064a \u0627\u0644\u0628\u062f\u0621 \u0643\u0627\u0646\u062a \u0627\u0644\u0643\u0644\u0645\u0629"])
write("blank", ["", "   ", ""])
with open(f"{work}/notafont.ttf", "w") as f:
    f.write("plain text, not a font\n")
PY

# name|font|arguments (word-split; W stands for the work folder)
cases=(
  "latin1-12|$latin|-f W/latin1.txt -s 12"
  "latin10-12|$latin|-f W/latin10.txt -s 12"
  "latin10-40|$latin|-f W/latin10.txt -s 40"
  "latin10-100|$latin|-f W/latin10.txt -s 100"
  "latin1000-12|$latin|-f W/latin1000.txt -s 12"
  "latin1000-40|$latin|-f W/latin1000.txt -s 40"
  "latin10-40-bold|$latin|-f W/latin10.txt -s 40 -b"
  "latin10-40-italic|$latin|-f W/latin10.txt -s 40 -i"
  "latin10-100-bold-italic|$latin|-f W/latin10.txt -s 100 -b -i"
  "latin10-40-shaped|$latin|-f W/latin10.txt -s 40 --shape"
  "latin10-40-metrics|$latin|-f W/latin10.txt -s 40 --metrics"
  "arabic-40-shaped|$latin|-f W/arabic.txt -s 40 --shape"
  "arabic-40-rtl|$latin|-f W/arabic.txt -s 40 --direction=rtl"
  "waterfall|$latin|-f W/latin10.txt --sizes 8,12,16,24,36,48,72,100"
  "waterfall-nolabels|$latin|-f W/latin1.txt --sizes 12,40 --no-labels"
  "cjk1-12|$cjk|-f W/cjk1.txt -s 12"
  "cjk10-40|$cjk|-f W/cjk10.txt -s 40"
  "cjk10-100|$cjk|-f W/cjk10.txt -s 100"
  "cjk1000-12|$cjk|-f W/cjk1000.txt -s 12"
  "cjk10-40-bold|$cjk|-f W/cjk10.txt -s 40 -b"
  "cjk10-40-shaped|$cjk|-f W/cjk10.txt -s 40 --shape"
  "cjk-face1|$cjk|-f W/cjk10.txt -s 24 --face=1"
  "fail-no-font|W/absent.ttf|-f W/latin1.txt -s 12"
  "fail-not-a-font|W/notafont.ttf|-f W/latin1.txt -s 12"
  "fail-size|$latin|-f W/latin1.txt -s 101"
  "blank-text|$latin|-f W/blank.txt -s 12"
  "fail-budget|$latin|-f W/latin1000.txt -s 100"
)
if [ "$large" = 1 ]; then
  cases+=("latin10000-12|$latin|-f W/latin10000.txt -s 12"
          "latin10000-40|$latin|-f W/latin10000.txt -s 40")
fi

differ=0
printf '%-26s %-6s %s\n' job status verdict
for c in "${cases[@]}"; do
  IFS='|' read -r name font args <<<"$c"
  font=${font//W/$work}
  # shellcheck disable=SC2206
  argv=(${args//W/$work})
  for side in a b; do
    bin=$a; [ $side = b ] && bin=$b
    rm -f "$work/$name.$side.png"
    "$bin" "$font" "${argv[@]}" -o "$work/$name.$side.png" \
      >"$work/$name.$side.out" 2>"$work/$name.$side.err"
    echo $? >"$work/$name.$side.rc"
    sed -i "s|$bin|glyphwick-sheet|g" "$work/$name.$side.err"
  done
  verdict=same
  for part in png out err rc; do
    fa="$work/$name.a.$part" fb="$work/$name.b.$part"
    if [ -e "$fa" ] || [ -e "$fb" ]; then
      cmp -s "$fa" "$fb" || verdict="DIFFERS ($part)"
    fi
  done
  [ "$verdict" = same ] || differ=1
  printf '%-26s %-6s %s\n' "$name" "$(cat "$work/$name.a.rc")" "$verdict"
done
[ "$differ" = 0 ] && echo "every job the same" || echo "some jobs differ (files in $work)"
exit "$differ"
