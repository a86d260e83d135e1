#!/bin/sh
# The real program under a window manager, killed with unsaved work and
# started again:
#  - started with five pictures on the command line (two pages) and given a
#    text box with Ctrl+T, it keeps the document in its recovery file;
#  - a second program running at the same time (a runtime folder of its
#    own, so it does not hand over) neither offers nor touches that file;
#  - killed (SIGKILL), the next start asks "Tavora did not close properly.
#    Recover the document you were working on?"; Yes (Alt+Y) opens the
#    document as "Untitled - Tavora";
#  - saved with Ctrl+S and a typed name, the document is read back with the
#    library (the checker program) and must have every page and item of the
#    document kept before the kill;
#  - Alt+F4 then ends the program cleanly, and nothing is left in the
#    recovery folder.
# Screenshots go to SHOTS (the question: SHOTS/2-question.png).
#
# recovery-window.sh PROGRAM CHECKER SHOTS   (run under xvfb-run)
set -eu
exe="$1"
checker="$2"
shots="$3"
work=$(mktemp -d)
. "$(dirname "$0")/wm-session.sh"
. "$(dirname "$0")/private-home.sh"
private_home "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
recovery="$TAVORA_HOME/recovery"
second=""
cleanup_second() { [ -n "$second" ] && kill "$second" 2>/dev/null || true; }
trap 'cleanup_second; cleanup' EXIT

# The recovery file of the program that runs (there is one program here).
kept_file() { ls "$recovery"/*.tavora 2>/dev/null | head -n 1; }
# Records of a class in a recovery file (one declaration line each, "name:class"
# and CR LF).
records() { tr -d '\r' < "$2" 2>/dev/null | grep -a -c ":$1\$" || true; }

pictures="$work/pictures"
mkdir -p "$pictures"
set --
i=1
while [ $i -le 5 ]; do
  convert -size 64x48 "xc:hsl($((i * 60)),80%,50%)" "$pictures/photo$i.png"
  set -- "$@" "$pictures/photo$i.png"
  i=$((i + 1))
done

start_window_manager
start_program "$exe" "$@"
xdotool windowactivate --sync "$window" 2>/dev/null || true
# The pictures are added half a second after the window shows; then a text box.
i=0
until [ -n "$(kept_file)" ] && [ "$(records TPreviewImage "$(kept_file)")" -eq 5 ]; do
  i=$((i + 1)); [ $i -gt 300 ] && fail "the five pictures were never kept for recovery"; sleep 0.1
done
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key ctrl+t
i=0
until [ "$(records TPreviewText "$(kept_file)")" -eq 1 ]; do
  i=$((i + 1)); [ $i -gt 300 ] && fail "the text box was never kept for recovery"; sleep 0.1
done
kept=$(kept_file)
import -window root "$shots/1-before-kill.png"

# A second program at the same time (it does not hand over: another runtime
# folder) asks nothing and leaves the running program's file alone.
XDG_RUNTIME_DIR="$work/run2" "$exe" > "$work/second.log" 2>&1 &
second=$!
mkdir -p "$work/run2" && chmod 700 "$work/run2"
i=0
until [ "$(xdotool search --onlyvisible --pid "$second" --name ' - Tavora$' 2>/dev/null | wc -l)" -ge 1 ]; do
  i=$((i + 1)); [ $i -gt 600 ] && fail "the second program's window never showed"; sleep 0.1
done
sleep 2
xdotool search --onlyvisible --name '^Confirm$' > /dev/null 2>&1 && fail "the second program offered a live recovery file"
[ -f "$kept" ] || fail "the second program took the running program's recovery file"
kill "$second"; wait "$second" 2>/dev/null || true; second=""

cp "$kept" "$work/kept.tavora"
kill -9 "$program"
wait "$program" 2>/dev/null || true
program=""
[ -f "$kept" ] || fail "the recovery file went with the killed program"

# The next start offers it.
"$exe" > "$work/program.log" 2>&1 &
program=$!
question=$(wait_window '^Confirm$' 60)
[ -n "$question" ] || fail "the next start did not offer the recovery file"
sleep 0.7
import -window root "$shots/2-question.png"
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key alt+y
i=0
while xdotool search --onlyvisible --name '^Confirm$' > /dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "Alt+Y did not answer the question"; sleep 0.1
done
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" --name '^Untitled - Tavora$' | head -n 1)
[ -n "$window" ] || fail "the recovered document is not an untitled one"
sleep 1
import -window root "$shots/3-recovered.png"
[ -f "$kept" ] && fail "the recovered file was left to be offered again"

# Saved under a typed name and read back.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key ctrl+s
dialog=$(wait_window '^Save As' 30)
[ -n "$dialog" ] || fail "Ctrl+S opened no Save As dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
sleep 0.5
saved="$work/recovered"
xdotool type --delay 5 "$saved"
xdotool key Return
i=0
until [ -s "$saved.tavora" ]; do
  i=$((i + 1)); [ $i -gt 300 ] && fail "nothing was saved as $saved.tavora"; sleep 0.1
done
QT_QPA_PLATFORM=offscreen TAVORA_KEPT_DOCUMENT="$work/kept.tavora" TAVORA_RECOVERED_DOCUMENT="$saved.tavora" \
  TAVORA_RECOVERED_PICTURES=5 "$checker" --gtest_filter='RealWindowRecovery.*' ||
  fail "the recovered document is not the one kept"

# A clean end leaves nothing to recover.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+F4
i=0
while kill -0 "$program" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 300 ] && fail "Alt+F4 did not close the program"; sleep 0.1
done
rc=0
wait "$program" || rc=$?
program=""
[ $rc -eq 0 ] || fail "the program ended with $rc"
left=$(ls "$recovery" | grep -v '^damaged$' || true)
[ -z "$left" ] || fail "a clean end left $left in the recovery folder"
echo "recovered after kill -9"
