#!/bin/sh
# The real program under a window manager on a 1024 x 768 screen, driven
# from outside as a person drives it:
#  - the whole window, status bar included, lies on the screen;
#  - after a scan (SANE's test device) the window takes keys: Alt+F opens
#    the File menu without a click;
#  - help asked for in the options dialog is the active window, in front of
#    the dialog, whole on the screen;
#  - Alt+F4 on the main window ends the program while help is open.
# Screenshots go to SHOTS.
#
# window-manager.sh PROGRAM SANE_FIXTURE SHOTS   (run under xvfb-run)
set -eu
exe="$1"
sane="$2"
shots="$3"
work=$(mktemp -d)
. "$(dirname "$0")/wm-session.sh"
. "$(dirname "$0")/private-home.sh"
private_home "$work"
export SANE_CONFIG_DIR="$work/sane"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$SANE_CONFIG_DIR" "$work/scans"
cp "$sane"/dll.conf "$sane"/test.conf "$SANE_CONFIG_DIR"/
# Scans go straight to SANE's test device.
printf '[Camera]\nHasTwain=1\nDefaultTWAINsource=1\nDefaultTWAINDevice=test:0\nFCopyTWAINFilesToTempDir=0\nTempTwainFolder=%s\n' \
  "$work/scans" >> "$TAVORA_HOME/tavora.ini"

start_window_manager
start_program "$exe"

# The frame of the window (title bar included) on the screen.
frame() {
  xwininfo -frame -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
set -- $(frame)
fx=$1 fy=$2 fw=$3 fh=$4
# xwininfo -frame gives the client's place; the frame reaches the title bar above it.
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1024 ] && [ $((fy + fh)) -le 768 ] ||
  fail "the window ($fw x $fh at $fx,$fy) is not whole on the 1024 x 768 screen"
import -window root "$shots/1024x768.png"

# Windows of the program that are shown now (menus and dialogs count).
shown() { xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l; }

# Insert > Add images from Scanner, with the keyboard; the scan dialog
# scans with Return.
xdotool windowactivate --sync "$window" 2>/dev/null || true
before=$(shown)
xdotool key alt+i
sleep 0.5
xdotool key Down Return
scan=$(wait_window '^Scan' 30)
[ -n "$scan" ] || fail "the scan dialog never showed"
sleep 1; import -window root "$shots/scan-dialog.png"; xdotool windowactivate --sync "$scan" 2>/dev/null || true; xdotool key Return
i=0
while xdotool search --all --onlyvisible --pid "$program" --name '^Scan' > /dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 600 ]; then
    for w in $(xdotool search --onlyvisible --pid "$program"); do echo "shown: $w $(xdotool getwindowname "$w")"; xwininfo -id "$w" | grep -E 'Map State|geometry'; done
    fail "the scan never ended"
  fi
  sleep 0.1
done
sleep 1
import -window root "$shots/after-scan.png"
# No click: the keys go to the main window.
xdotool key alt+f
sleep 0.7
[ "$(shown)" -gt "$before" ] || fail "after the scan Alt+F opened no menu"
import -window root "$shots/file-menu.png"
xdotool key Escape
sleep 0.3

# Options, then its Help: help is the active window, whole on the screen.
xdotool key ctrl+alt+o
options=$(wait_window '^Options' 30)
[ -n "$options" ] || fail "the options dialog never showed"
xdotool windowactivate --sync "$options" 2>/dev/null || true; xdotool key alt+h
help=$(wait_window 'Help' 30)
[ -n "$help" ] || fail "help never showed"
sleep 0.7
[ "$(xdotool getactivewindow)" = "$help" ] || fail "help is not the active window in front of the dialog"
import -window root "$shots/help-over-options.png"
# Its links are followed while the dialog is open: the first line of a page
# is a link to the contents.
title=$(xdotool getwindowname "$help")
xdotool mousemove --window "$help" 27 40 click 1
sleep 0.7
[ "$(xdotool getwindowname "$help")" != "$title" ] || fail "a click on a link of help did nothing"
import -window root "$shots/help-link-followed.png"
xdotool key --window "$options" Escape
xdotool windowactivate --sync "$options" 2>/dev/null && xdotool key Escape
sleep 0.5

# Alt+F4 on the main window, help still open: the program ends.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+F4
sleep 1
# A changed document asks first: discard it.
if xdotool search --all --onlyvisible --pid "$program" --name 'Confirm' > /dev/null 2>&1; then xdotool key alt+y; fi
i=0
while kill -0 "$program" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "Alt+F4 with help open did not end the program"; sleep 0.1
done
program=""
echo "window manager checks passed"
