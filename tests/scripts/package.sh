#!/bin/sh
# The Debian package as a machine sees it, made by CPack from a build tree's
# install rules into a temporary folder (nothing is installed on this
# machine): lintian finds no error in it, apt would install it, and
# unpacked anywhere with dpkg -x its tavora answers --version, starts and
# reads its data from the unpacked share/tavora. With XDG_DATA_DIRS on the
# unpacked share/ (after update-mime-database there) a .tavora file is a
# Tavora document, shown with an icon the package installs and opened by
# Tavora.
#
# package.sh BUILD
set -eu
build="$1"
work=$(mktemp -d)
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$1"
  [ -f "$work/log" ] && { echo "--- output:"; cat "$work/log"; }
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/log" 2>&1 || fail "cpack failed"
set -- "$work"/out/tavora_*.deb
[ -f "$1" ] || fail "no package was made"
deb="$1"
echo "package: $(basename "$deb")"

lintian --fail-on error "$deb" > "$work/log" 2>&1 || fail "lintian reports errors"
cat "$work/log"
dpkg-deb -f "$deb" Depends | grep -q 'qt6-wayland' || fail "the package does not depend on qt6-wayland"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the library dependencies were not computed"
apt-get install --simulate "$deb" > "$work/log" 2>&1 || fail "apt cannot install the package"
grep -q '^Inst tavora ' "$work/log" || fail "apt would not install tavora"

root="$work/root"
dpkg -x "$deb" "$root"
"$root/usr/bin/tavora" --version > "$work/log" 2>&1 || fail "tavora --version failed"
grep -q '^Tavora [0-9]' "$work/log" || fail "tavora --version said something else"

# Started from the unpacked tree (no display needed), it reads the data
# file beside its own prefix, not one of this machine.
. "$(dirname "$0")/private-home.sh"
private_home "$work"
QT_QPA_PLATFORM=offscreen TAVORA_STARTUP_REPORT=1 "$root/usr/bin/tavora" > "$work/log" 2>&1 &
program=$!
shown "$work/log" "$program" || fail "the unpacked program never showed its window"
grep -qx "Tavora data: $root/usr/share/tavora/tavora.data" "$work/log" ||
  fail "the unpacked program does not read its own data"
kill "$program"
wait "$program" 2>/dev/null || true
program=""
echo "the unpacked program reads $root/usr/share/tavora/tavora.data"

# The document type, as a desktop without Tavora's type installed sees it.
share="$root/usr/share"
update-mime-database "$share/mime" > "$work/log" 2>&1 || fail "update-mime-database failed"
printf 'a document\n' > "$work/x.tavora"
desktop() {
  env XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/nodata" XDG_CONFIG_HOME="$work/noconfig" \
    XDG_CURRENT_DESKTOP= "$@"
}
type=$(desktop xdg-mime query filetype "$work/x.tavora")
[ "$type" = "application/x-tavora" ] || fail "xdg-mime says a .tavora file is '$type'"
grep -q '^MimeType=.*application/x-tavora;' "$share/applications/tavora.desktop" ||
  fail "the desktop entry does not list the document type"
opener=$(desktop xdg-mime query default application/x-tavora)
[ "$opener" = "tavora.desktop" ] || fail "xdg-mime opens Tavora documents with '$opener'"
# The type's own icon name, the first a file manager looks for, is there.
icon=$(desktop gio info -a standard::icon "$work/x.tavora" | sed -n 's/^ *standard::icon: \([^,]*\).*/\1/p')
[ "$icon" = "application-x-tavora" ] || fail "the document icon is named '$icon'"
ls "$share"/icons/hicolor/*/mimetypes/"$icon".* > /dev/null 2>&1 || fail "no icon $icon is installed"
echo "package checks passed"
