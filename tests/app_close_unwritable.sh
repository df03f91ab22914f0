#!/usr/bin/env bash
# The real program with a settings folder that cannot be made: it starts
# with its defaults, and closing prints "cannot write ini!" once for its one
# save of every setting, and still ends with status 0.
#   app_close_unwritable.sh GLYPHWICK_BINARY
set -euo pipefail
binary=$1
source "$(dirname "$0")/app_x_common.sh"

# A file where the local application-data folder should be: no folder can
# be made inside it.
touch "$work/not-a-folder"
export LOCALAPPDATA="$work/not-a-folder"
start_program
close_program
[ "$rc" -eq 0 ] || fail "exit status $rc"
printf 'cannot write ini!\n' >"$work/expected"
# Only the program's own lines: the toolkit may add warnings of its own.
grep -F 'cannot write' "$work/stderr" >"$work/messages" || true
cmp -s "$work/expected" "$work/messages" || fail "messages: $(cat -A "$work/messages")"
[ ! -e "$work/not-a-folder/glyphwick" ] || fail "a settings folder appeared"
echo "PASS"
