#!/usr/bin/env bash
# The bash completion of both programs, asked as bash asks it, each file
# loaded on its own as bash-completion loads it: options (all that --help
# lists), font files for the operand, PNG files for glyphwick-sheet's -o,
# and the face numbers of the font already on the line for --face.
#   completion.sh COMPLETION_DIR SHEET_BINARY WINDOW_BINARY COLLECTION_FONT
set -euo pipefail
completions=$1
sheet=$2
window=$3
collection=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/fonts/sub"
ln -s "$sheet" "$work/bin/glyphwick-sheet"
ln -s "$window" "$work/bin/glyphwick"
ln -s "$collection" "$work/fonts/two.ttc"
: >"$work/fonts/a.ttf"
: >"$work/fonts/B.OTF"
: >"$work/fonts/notes.txt"
: >"$work/fonts/out.png"
printf 'ttcf\0\0\0\1\xff\xff\xff\xff' >"$work/fonts/damaged.ttc"

# Prints the completions of the words, the last one being completed, sorted.
cat >"$work/ask.sh" <<'ASK'
source /usr/share/bash-completion/bash_completion
source "$COMPLETIONS/$1"
compopt() { :; }  # only bash's own completion may call it
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"_${1//-/_}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
if [ ${#COMPREPLY[@]} -gt 0 ]; then printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; fi
ASK

failed=0
ask() {
  (cd "$work/fonts" && PATH="$work/bin:$PATH" COMPLETIONS=$completions bash --norc --noprofile \
     "$work/ask.sh" "$@")
}
expect() {
  local want=$1
  shift
  local got
  got=$(ask "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: [$*] completes to '$got', not '$want'" >&2
    failed=1
  fi
}

expect '--face-index= --face= ' glyphwick-sheet --fa
expect '--output-file= --output= ' glyphwick-sheet x.ttf --ou
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick-sheet ''
expect 'a.ttf ' glyphwick-sheet -o out.png a
expect 'out.png sub ' glyphwick-sheet two.ttc -o ''
expect 'out.png sub ' glyphwick-sheet two.ttc --output-file ''
expect '0 1 ' glyphwick-sheet two.ttc --face ''
expect '0 1 ' glyphwick-sheet two.ttc --face-index ''
expect '100 12 16 24 32 40 48 64 72 ' glyphwick-sheet two.ttc --font-size ''
expect '0 1 ' glyphwick-sheet -o out.png two.ttc --face=
expect '1 ' glyphwick-sheet --face 1 two.ttc -b --face 1
expect '0 ' glyphwick-sheet -t two.ttc a.ttf --face ''
expect '0 ' glyphwick-sheet --face ''
expect '0 ' glyphwick-sheet damaged.ttc --face ''
expect '' glyphwick-sheet a.ttf -t ''
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick-sheet a.ttf --compare ''
expect '0 1 ' glyphwick-sheet a.ttf --compare two.ttc --compare-face ''
expect '0 ' glyphwick-sheet two.ttc --compare a.ttf --compare-face ''
expect 'lcd lcd-bgr lcd-v ' glyphwick-sheet a.ttf --antialias lc
expect 'auto full light none ' glyphwick-sheet a.ttf --hinting ''
expect 'auto ' glyphwick-sheet a.ttf --hinting=a

expect '--face-index= --face= ' glyphwick --fa
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick ''
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick --face 1 ''
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick a.ttf ''
expect 'B.OTF a.ttf damaged.ttc sub two.ttc ' glyphwick --face 1 a.ttf ''
expect '' glyphwick a.ttf two.ttc ''
expect '0 1 ' glyphwick two.ttc --face ''
expect '0 1 ' glyphwick two.ttc --face=
expect '0 1 ' glyphwick two.ttc --face-index ''
expect '0 ' glyphwick a.ttf --face ''
expect '0 ' glyphwick damaged.ttc --face ''

# Every option each program lists, and nothing else.
for program in glyphwick-sheet:"$sheet" glyphwick:"$window"; do
  want=$("${program#*:}" --help |
         sed -n 's/^ *\(-[[:alnum:]], \)\{0,1\}\(--[[:alnum:]-]*\)\(=\{0,1\}\).*/\2\3/p' |
         sort | tr '\n' ' ')
  expect "$want" "${program%%:*}" a.ttf --
done

exit "$failed"
