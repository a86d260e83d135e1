#!/bin/sh
# Two real starts of the program on one display: the second start hands its
# file to the first and ends with 0; the first opens it. The file is a
# picture list, which the program deletes once it has read it, so the test
# sees the first program act on the hand-over.
set -eu
exe="$1"
work=$(mktemp -d)
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/private-home.sh"
private_home "$work"

"$exe" > "$work/first.log" 2>&1 &
first=$!

# The first start serves once its window is up.
i=0
until ls "$XDG_RUNTIME_DIR"/*.socket > /dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 600 ] || ! kill -0 "$first" 2>/dev/null; then
    echo "the first start never served"; cat "$work/first.log"; exit 1
  fi
  sleep 0.1
done

list="$work/pictures with spaces-1.lst"
printf '%s\n' "$work/missing.png" > "$list"
rc=0
timeout 60 "$exe" "$list" > "$work/second.log" 2>&1 || rc=$?
if [ $rc -ne 0 ]; then
  echo "the second start ended with $rc"; cat "$work/second.log"; exit 1
fi
i=0
while [ -e "$list" ]; do
  i=$((i + 1))
  if [ $i -gt 300 ]; then echo "the first start did not take the file"; cat "$work/first.log"; exit 1; fi
  sleep 0.1
done
kill -0 "$first" || { echo "the first start is gone"; exit 1; }
echo "handed over"
