#!/usr/bin/env bash
# glyphwick-sheet shaping texts of deeply nested bidirectional controls under
# valgrind: no read or write of freed memory, and a PNG for each.
#   bidi_valgrind.sh SHEET FONT SAVED_TEXT
set -euo pipefail
sheet=$1 font=$2 saved=$3
# Under the sanitizers valgrind cannot run; their own build checks the rest.
if ! command -v valgrind >/dev/null || ldd "$sheet" | grep -q libasan; then
  echo "valgrind is not installed or the build is sanitized: skipped"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The saved text that crashed, then mixtures of openers, marks, closers and
# paragraph separators, 126 to 2,000 openers deep.
cp "$saved" "$dir/0.txt"
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
texts = [
    "\u05d0" + "\u202b\u202e\u2067" * 700 + "a\u2069\u202c" * 3,
    "a" + "\u2066\u0301\u2068" * 126 + "\u0627\u2069" * 200,
    "\u2066\u0627\u2069\u2066\u0085a",
    "".join("\u2067\u202d\u0301\u2029b\u2069"[i % 6] for i in range(12000)),
]
for i, t in enumerate(texts, 1):
    open(f"{d}/{i}.txt", "w", encoding="utf-8").write(t)
PY
fail=0
for text in "$dir"/*.txt; do
  for dir_opt in "" "--direction=rtl"; do
    if ! valgrind -q --error-exitcode=99 "$sheet" "$font" -s 12 --shape $dir_opt -f "$text" \
        -o "$dir/out.png" 2>"$dir/log"; then
      echo "FAIL: $(basename "$text") $dir_opt"
      head -20 "$dir/log"
      fail=1
    fi
    rm -f "$dir/out.png"
  done
done
[ $fail -eq 0 ] && echo "all texts shaped clean"
exit $fail
