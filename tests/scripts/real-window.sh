#!/bin/sh
# The real program on a virtual display, driven from outside as a person
# drives it: started with two pictures on the command line, it shows them on
# its page; Ctrl+S opens Save As (the document has no name yet), a typed file
# name and Return save it; Alt+F4 closes the program, whose settings file
# then holds what the window wrote as it closed. The saved document is
# then read back with the library (the checker program), which must find
# both pictures. A screenshot of the window with the pictures is kept.
#
# real-window.sh PROGRAM CHECKER SCREENSHOT
set -eu
exe="$1"
checker="$2"
shot="$3"
work=$(mktemp -d)
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$1"
  import -window root "$work/failed.png" 2>/dev/null && cp "$work/failed.png" "$shot" && echo "screen: $shot"
  echo "--- the program's output:"; cat "$work/program.log"
  exit 1
}

. "$(dirname "$0")/private-home.sh"
private_home "$work"
mkdir -p "$work/pictures"

# Two pictures of colours nothing else on the screen has, so the screen
# tells when they are on the page (a colour is on it when some pixel is
# within 5% of it).
first="$work/pictures/first.png"
second="$work/pictures/second picture.jpg"
convert -size 64x48 xc:'#ff00ff' "$first"
convert -size 48x64 xc:'#00ffff' -quality 100 "$second"

"$exe" "$first" "$second" > "$work/program.log" 2>&1 &
program=$!

window=$(wait_window ' - Tavora$' 60)
[ -n "$window" ] || fail "the main window never showed"

# The pictures are added shortly after the window shows; wait until both
# colours are on the screen.
shows() {
  convert "$work/screen.png" -alpha off -fuzz 5% -transparent "$1" -format '%[opaque]' info: | grep -qix false
}
i=0
until import -window root "$work/screen.png" && shows '#FF00FF' && shows '#00FFFF'; do
  i=$((i + 1))
  [ $i -gt 120 ] && fail "the two pictures never showed"
  kill -0 "$program" 2>/dev/null || fail "the program ended"
  sleep 0.25
done
cp "$work/screen.png" "$shot"
echo "screenshot: $shot"

# There is no window manager: a window gets the keys once it has the focus.
focus() {
  xdotool mousemove --window "$1" 5 5
  timeout 30 xdotool windowfocus --sync "$1" || fail "cannot give the focus to window $1"
}
focus "$window"
xdotool key ctrl+s
dialog=$(wait_window '^Save As' 30)
[ -n "$dialog" ] || fail "Ctrl+S opened no Save As dialog"
saved="$work/saved/my pictures"
mkdir -p "$work/saved"
focus "$dialog"
xdotool type --delay 5 "$saved"
xdotool key Return
i=0
until [ -s "$saved.tavora" ]; do
  i=$((i + 1))
  [ $i -gt 300 ] && fail "nothing was saved as $saved.tavora"
  sleep 0.1
done

# Closing the saved document asks nothing; the program ends with 0 once
# everything is written.
focus "$window"
xdotool key alt+F4
rc=0
i=0
while kill -0 "$program" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt 300 ] && fail "Alt+F4 did not close the program"
  sleep 0.1
done
wait "$program" || rc=$?
program=""
[ $rc -eq 0 ] || fail "the program ended with $rc"

QT_QPA_PLATFORM=offscreen TAVORA_SAVED_DOCUMENT="$saved.tavora" TAVORA_SAVED_PICTURES="$first:$second" \
  "$checker" --gtest_filter='RealWindowDocument.*' || fail "the saved document is not as expected"
grep -q "saved/my pictures.tavora" "$TAVORA_HOME/tavora.ini" ||
  fail "the saved document is not in the recently-used list"
# The window writes the browser's width as it closes, a moment before the
# program ends: the program's end puts it on the disk.
grep -q "^BrowserWidth=" "$TAVORA_HOME/tavora.ini" ||
  fail "the settings written on closing never reached the disk"
echo "saved and read back"
