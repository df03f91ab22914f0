# Shared by the scripts that drive the real program: a scratch folder, a
# private X server, waiting with a bound, and failing with the program's
# own messages. Source it after setting `binary`.

work=$(mktemp -d /tmp/glyphwick-x-XXXXXX)
pids=()
cleanup() {
  # Newest first, so that the X server goes last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/  program: /' "$work/stderr" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A private X server; -displayfd picks a free display without races.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# The program's settings and the dialog's own files go to the scratch folder:
# LOCALAPPDATA starts out as an empty folder (a script may point it
# elsewhere), and `settings` names the settings file in it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.local/share"
export LOCALAPPDATA="$work/appdata"
mkdir -p "$LOCALAPPDATA"
settings="$LOCALAPPDATA/glyphwick/glyphwick.cfg"

# Waits up to SECONDS for the visible dialog titled TITLE, then presses KEY
# until the dialog is gone (a key sent while it still maps can be lost);
# fails with WHAT when no such dialog appears.
#   dismiss_dialog TITLE KEY SECONDS WHAT
dismiss_dialog() {
  local title=$1 key=$2
  timeout "$3" xdotool search --sync --onlyvisible --limit 1 --name "$title" >/dev/null ||
    fail "$4"
  dialog_gone() { ! xdotool search --onlyvisible --name "$title"; }
  for attempt in 1 2 3; do
    sleep 0.5
    xdotool key "$key"
    wait_for 30 dialog_gone && break
  done
}

# Starts the program (with the given arguments) with stderr captured and
# waits for its mapped window, whose id it leaves in `wid` (the process id in
# `app`). The window is found by process and class: right after one run ends
# a search by class alone can still find that run's window.
start_program() {
  "$binary" "$@" 2>"$work/stderr" &
  app=$!
  pids+=($app)
  wid=$(timeout 20 xdotool search --sync --limit 1 --pid "$app" --class glphwck) ||
    fail "no window of class glphwck"
  mapped() { xwininfo -id "$wid" | grep -q IsViewable; }
  wait_for 50 mapped || fail "window not mapped"
}

# Ctrl+Q in the window asks it to close, as a window manager's close button
# does, with the pointer at window (X, Y) (default 400, 300); returns once
# the program ended, with its exit status in `rc`.
#   close_program [X Y]
close_program() {
  xdotool mousemove --window "$wid" "${1:-400}" "${2:-300}"
  xdotool key ctrl+q
  ended() { ! kill -0 "$app"; }
  wait_for 100 ended || fail "the program did not end after Ctrl+Q"
  rc=0
  wait "$app" || rc=$?
}
