#!/bin/sh
# The real program under a window manager, driven from outside as a person
# drives it: Wizards > Thumbnail Wizard from the keyboard (Alt+W), through
# its pages with Alt+N, "Select all images from folder" clicked, the folder
# typed into the folder dialog, "Print Document" ticked and Finish. With no
# printer queue the PDF-file printer prints, into the home folder; the PDF
# must have the contact sheet's two pages (30 pictures at 4 x 6).
# Screenshots of every step go to SHOTS.
#
# wizard-window.sh PROGRAM SHOTS   (run under xvfb-run)
set -eu
exe="$1"
shots="$2"
work=$(mktemp -d)
. "$(dirname "$0")/wm-session.sh"
. "$(dirname "$0")/private-home.sh"
private_home "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# No printer queue: the PDF-file printer is the one that prints, into the
# home folder (there is no Documents folder).
export CUPS_SERVER="$work/no-cups.sock"
pdf="$HOME/Tavora.pdf"
shot() { sleep 0.7; import -window root "$shots/$1.png"; }

# Thirty small photos of different colours.
photos="$work/photos"
mkdir -p "$photos"
i=1
while [ $i -le 30 ]; do
  convert -size 60x40 "xc:hsl($((i * 12)),80%,50%)" "$photos/photo$(printf %02d $i).jpg"
  i=$((i + 1))
done

start_window_manager
start_program "$exe"
xdotool windowactivate --sync "$window" 2>/dev/null || true

# Wizards > Thumbnail Wizard (the last of the menu: Up from the first) from
# the keyboard.
xdotool key alt+w
sleep 0.5
shot 1-wizards-menu
xdotool key Up Return
wizard=$(wait_window ': Wizard' 30)
[ -n "$wizard" ] || fail "the wizard never showed"
xdotool windowactivate --sync "$wizard" 2>/dev/null || true
shot 2-welcome
xdotool key alt+n
shot 3-printer
xdotool key alt+n
shot 4-source
# "Select all images from folder", second of the options.
xdotool mousemove --window "$wizard" 30 116 click 1
shot 5-folder-option
xdotool key alt+n
folder=$(wait_window '^Locate Source Folder' 30)
[ -n "$folder" ] || fail "the folder dialog never showed"
xdotool windowactivate --sync "$folder" 2>/dev/null || true
sleep 0.5
# The dialog's name field has the focus: the folder is typed there.
xdotool key ctrl+a
xdotool type --delay 5 "$photos"
shot 6-folder-typed
xdotool key Return
i=0
while xdotool search --onlyvisible --name '^Locate Source Folder' > /dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "the folder dialog did not take the typed folder"; sleep 0.1
done
sleep 1
xdotool windowactivate --sync "$wizard" 2>/dev/null || true
shot 7-layout
xdotool key alt+n
shot 8-done
# Tick "Print Document" (the page's only control) and finish.
xdotool mousemove --window "$wizard" 60 84 click 1
shot 9-print-ticked
xdotool key alt+f
i=0
# The wizard closes before it prints: the file is whole once pdfinfo reads it.
until pdfinfo "$pdf" > /dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 600 ] && fail "nothing was printed to $pdf"; sleep 0.1
done
sleep 1
shot 10-after
pages=$(pdfinfo "$pdf" | awk '/^Pages:/{print $2}')
[ "$pages" = 2 ] || fail "the PDF has $pages pages, not the contact sheet's 2"
pdftoppm -r 30 -png -f 1 -l 1 "$pdf" "$shots/pdf"
echo "the wizard printed $pages pages to $pdf"
echo "wizard printed"
