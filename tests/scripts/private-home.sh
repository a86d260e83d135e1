# Sourced by the tests of the real program. private_home FOLDER gives the
# program a home of its own in FOLDER (settings, runtime, data and cache
# folders), with the start-up dialog and the tips switched off, and lets it
# find the display itself.
private_home() {
  export TAVORA_HOME="$1/home" HOME="$1/home" XDG_RUNTIME_DIR="$1/run" \
    XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_CACHE_HOME="$1/cache"
  unset QT_QPA_PLATFORM
  mkdir -p "$TAVORA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '[Dialogs]\nStart-up Dialog=0\n[Tips]\nSurpress All=1\n' > "$TAVORA_HOME/tavora.ini"
}

# wait_window PATTERN SECONDS: prints the first shown window whose title
# matches PATTERN once there is one, or nothing when none shows in time.
# xdotool's own --sync gives up on an X error, which a window closing
# while it walks the tree (the splash, a menu) causes; this asks again.
wait_window() {
  deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.2
  done
}
