# Sourced by the tests of the real program under a window manager, after
# they set work (a temporary folder, removed at the end) and shots (where
# screenshots go). Gives:
#  - cleanup on exit: the program and the window manager are ended, work is
#    removed;
#  - fail MESSAGE: says why, keeps a screenshot and the program's output,
#    ends the script with 1;
#  - start_window_manager: openbox on the display, once it is up;
#  - start_program PROGRAM [ARGS]: the program, with its output in
#    work/program.log, and its main window in $window once it shows.
program=""
wm=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots"

fail() {
  echo "FAILED: $1"
  import -window root "$shots/failed.png" 2>/dev/null && echo "screen: $shots/failed.png"
  echo "--- the program's output:"; cat "$work/program.log" 2>/dev/null || true
  exit 1
}

start_window_manager() {
  openbox --sm-disable > "$work/wm.log" 2>&1 &
  wm=$!
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "the window manager never started"; sleep 0.1
  done
}

start_program() {
  "$@" > "$work/program.log" 2>&1 &
  program=$!
  window=$(wait_window ' - Tavora$' 60)
  [ -n "$window" ] || fail "the main window never showed"
  sleep 1
}
