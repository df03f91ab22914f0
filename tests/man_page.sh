#!/usr/bin/env bash
# A manual page against its program: groff finds nothing to warn about,
# man shows it, the version is the program's, and the options and exit
# statuses it documents are exactly those the program's --help lists.
#   man_page.sh PAGE PROGRAM
set -euo pipefail
page=$1
program=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff exited with an error"
[ -z "$warnings" ] || fail "groff warns: $warnings"

shown=$(MANWIDTH=80 LC_ALL=C man -l "$page" 2>&1) || fail "man -l failed: $shown"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$heading" <<<"$shown" || fail "no $heading section"
done

version=$("$program" --version | sed -n '1s/.* //p')
head -n 1 "$page" | grep -qF "\"Glyphwick $version\"" ||
  fail "the page's version is not $version: $(head -n 1 "$page")"

# The body of one section of the page, as it is written.
section() { awk -v s="$1" '/^\.SH/ { on = ($0 == ".SH " s || $0 == ".SH \"" s "\"") ; next } on' "$page"; }
# "-o, --output" or "--sizes" for every line that names an option.
option_heads() { sed -n 's/^ *\(-[[:alnum:]], \)\{0,1\}\(--[[:alnum:]-]*\).*/\1\2/p'; }

help=$("$program" --help)
from_help=$(grep -v '^Exit status' <<<"$help" | option_heads | sort)
from_page=$(section OPTIONS | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
            sed 's/\\f[BIRP]//g; s/\\-/-/g' | option_heads | sort)
[ -n "$from_help" ] || fail "--help lists no options"
if [ "$from_help" != "$from_page" ]; then
  fail "the options differ (< --help, > the page):
$(diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]')"
fi

statuses_help=$(sed -n '/^Exit status/,$ s/^  \([0-9]\{1,3\}\)  .*/\1/p' <<<"$help" | sort -n)
statuses_page=$(section "EXIT STATUS" | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
                sed -n 's/^\.B \([0-9]\{1,3\}\)$/\1/p' | sort -n)
[ -n "$statuses_page" ] || fail "the page lists no exit status"
if [ "$statuses_help" != "$statuses_page" ]; then
  fail "the exit statuses differ: --help $(echo $statuses_help), the page $(echo $statuses_page)"
fi

exit "$failed"
