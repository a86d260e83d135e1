#!/bin/sh
# The real program as a Wayland client: a headless weston (with its pixman
# renderer, so it can take screenshots) on a private XDG_RUNTIME_DIR, the
# program started on Qt's wayland platform with a picture on its command
# line. It must say it runs on wayland, show its window, put the picture on
# the page (seen in weston's screenshot), and end with 0 on Ctrl+Q once
# Return has answered Yes to discarding the unsaved document. The keys come
# from KEYS, a weston module of the tests: a keyboard fed from a FIFO.
#
# wayland.sh PROGRAM KEYS SCREENSHOT
set -eu
exe="$1"
keys="$2"
shot="$3"
work=$(mktemp -d)
program=""
compositor=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$1"
  echo "--- the program's output:"; cat "$work/program.log" 2>/dev/null || true
  echo "--- weston's output:"; tail -n 30 "$work/weston.log" 2>/dev/null || true
  exit 1
}

. "$(dirname "$0")/private-home.sh"
private_home "$work"
unset DISPLAY
mkdir -p "$work/pictures" "$work/shots"

mkfifo "$work/keys"
TAVORA_WESTON_KEYS="$work/keys" weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket=tavora-test --modules="$keys" --idle-time=0 --debug > "$work/weston.log" 2>&1 &
compositor=$!
i=0
until [ -S "$XDG_RUNTIME_DIR/tavora-test" ]; do
  i=$((i + 1))
  [ $i -gt 300 ] && fail "weston did not start"
  kill -0 "$compositor" 2>/dev/null || fail "weston ended"
  sleep 0.1
done
export WAYLAND_DISPLAY=tavora-test

# A picture of a colour nothing else on the screen has.
picture="$work/pictures/magenta.png"
convert -size 64x48 xc:'#ff00ff' "$picture"

QT_QPA_PLATFORM=wayland TAVORA_STARTUP_REPORT=1 "$exe" "$picture" > "$work/program.log" 2>&1 &
program=$!
shown "$work/program.log" "$program" || fail "the main window never showed"
grep -qx 'Tavora platform: wayland' "$work/program.log" || fail "the program does not run on wayland"

# The picture is added shortly after the window shows; weston's screenshot
# must show it.
screen() {
  rm -f "$work"/shots/*.png
  (cd "$work/shots" && timeout 30 weston-screenshooter > /dev/null 2>&1) || return 1
  set -- "$work"/shots/*.png
  [ -f "$1" ] && mv "$1" "$work/screen.png"
}
shows() {
  convert "$work/screen.png" -alpha off -fuzz 5% -transparent "$1" -format '%[opaque]' info: | grep -qix false
}
i=0
until screen && shows '#FF00FF'; do
  i=$((i + 1))
  [ $i -gt 60 ] && { [ -f "$work/screen.png" ] && cp "$work/screen.png" "$shot"; fail "the picture never showed"; }
  kill -0 "$program" 2>/dev/null || fail "the program ended"
  sleep 0.5
done
cp "$work/screen.png" "$shot"
echo "screenshot: $shot"

# Ctrl+Q asks whether the unsaved document may go: Return is Yes. The
# question's window is given the keyboard when it maps, so Return is typed
# again until the program has gone.
type_keys() { printf '%s\n' "$1" > "$work/keys"; }
type_keys ctrl+q
rc=0
i=0
while kill -0 "$program" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt 300 ] && { screen && cp "$work/screen.png" "$shot"; fail "Ctrl+Q did not close the program"; }
  [ $((i % 20)) -eq 10 ] && type_keys Return
  sleep 0.1
done
wait "$program" || rc=$?
program=""
[ $rc -eq 0 ] || fail "the program ended with $rc"
grep -q '^\[frmMain\]' "$TAVORA_HOME/tavora.ini" || fail "the settings were not written on the way out"
echo "wayland checks passed"
