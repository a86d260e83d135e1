#!/bin/sh
# The "Print with Tavora" script of GNOME Files, as Register writes it for
# the real program, run as Files runs it: once, with all the selected
# files. With no Tavora running, three pictures show in one window; run
# again while that one serves, it hands a fourth picture over and ends with
# 0. A picture shows when its colour, which nothing else on the screen has,
# is on the screen.
#
# files-script.sh PROGRAM SHELL-TESTS
set -eu
exe="$1"
tests="$2"
work=$(mktemp -d)
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/private-home.sh"
private_home "$work"
mkdir -p "$work/pictures"

fail() {
  echo "$1"
  echo "--- the program's output:"; cat "$work"/*.log 2>/dev/null || true
  exit 1
}

QT_QPA_PLATFORM=offscreen TAVORA_REGISTER_PROGRAM="$exe" \
  "$tests" --gtest_filter='FilesScriptSetup.*' > "$work/register.out" 2>&1 ||
  { cat "$work/register.out"; fail "registering failed"; }
script="$XDG_DATA_HOME/nautilus/scripts/Print with Tavora"
[ -x "$script" ] || fail "no script at $script"
unset QT_QPA_PLATFORM

convert -size 64x48 xc:'#ff00ff' "$work/pictures/one.png"
convert -size 48x64 xc:'#00ffff' "$work/pictures/two -x-.png"
convert -size 64x64 xc:'#8000ff' -quality 100 "$work/pictures/it's three.jpg"
convert -size 40x60 xc:'#ff0080' "$work/pictures/four.png"

shows() {
  convert "$work/screen.png" -alpha off -fuzz 5% -transparent "$1" -format '%[opaque]' info: | grep -qix false
}
all_show() {
  for c in "$@"; do shows "$c" || return 1; done
}
await_colours() {
  i=0
  until import -window root "$work/screen.png" && all_show "$@"; do
    i=$((i + 1))
    [ $i -gt 240 ] && fail "not every picture showed: $*"
    kill -0 "$program" 2>/dev/null || fail "the program ended"
    sleep 0.25
  done
}

cd "$work/pictures"
"$script" "$work/pictures/one.png" "two -x-.png" "$work/pictures/it's three.jpg" > "$work/first.log" 2>&1 &
program=$!
await_colours '#FF00FF' '#00FFFF' '#8000FF'
windows=$(xdotool search --onlyvisible --name ' - Tavora$' | wc -l)
[ "$windows" -eq 1 ] || fail "$windows main windows"

rc=0
timeout 120 "$script" "$work/pictures/four.png" > "$work/second.log" 2>&1 || rc=$?
[ $rc -eq 0 ] || fail "the script ended with $rc while Tavora ran"
await_colours '#FF00FF' '#00FFFF' '#8000FF' '#FF0080'
windows=$(xdotool search --onlyvisible --name ' - Tavora$' | wc -l)
[ "$windows" -eq 1 ] || fail "$windows main windows"
echo "all pictures in one window"
