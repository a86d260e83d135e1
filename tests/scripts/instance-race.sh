#!/bin/sh
# Ten starts of the program at the same moment, each with a file of its
# own, as a file manager starts it once per selected file: exactly one
# serves and shows its window, the nine others hand their file to it and
# end with 0, and all ten files reach that one window. The files are
# picture lists, which the program deletes once it has read them, so the
# test sees where they arrived.
set -eu
exe="$1"
count=10
work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/private-home.sh"
private_home "$work"

fail() {
  echo "$1"
  for f in "$work"/start-*.log; do echo "--- $f:"; cat "$f"; done
  exit 1
}

# Each start waits for the same signal (a file appearing), so that all ten
# begin within a few milliseconds of each other.
i=1
while [ $i -le $count ]; do
  printf '%s\n' "$work/missing-$i.png" > "$work/list $i.lst"
  (
    while [ ! -e "$work/go" ]; do sleep 0.01; done
    exec "$exe" "$work/list $i.lst"
  ) > "$work/start-$i.log" 2>&1 &
  pids="$pids $!"
  i=$((i + 1))
done
touch "$work/go"

# Nine end with 0, one goes on serving; every list is taken.
ended=""
alive=""
t=0
while :; do
  alive=""
  for p in $pids; do
    case " $ended " in *" $p "*) continue ;; esac
    if kill -0 "$p" 2>/dev/null; then
      alive="$alive $p"
    else
      rc=0
      wait "$p" || rc=$?
      [ $rc -eq 0 ] || fail "a start ended with $rc"
      ended="$ended $p"
    fi
  done
  left=$(ls "$work"/*.lst 2>/dev/null | wc -l)
  set -- $alive
  [ $# -eq 1 ] && [ "$left" -eq 0 ] && break
  [ $# -eq 0 ] && fail "no start is serving"
  t=$((t + 1))
  [ $t -gt 1200 ] && fail "after 120 s: $# starts still run and $left lists were not taken"
  sleep 0.1
done
server=$alive
windows=$(xdotool search --onlyvisible --name ' - Tavora$' | wc -l)
[ "$windows" -eq 1 ] || fail "$windows main windows"
kill -0 $server || fail "the serving start is gone"
echo "one serves, $((count - 1)) handed over"
