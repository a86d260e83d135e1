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
  _tries=$(($2 * 5))
  while [ "$_tries" -gt 0 ]; do
    _found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$_found" ] && { echo "$_found"; return 0; }
    _tries=$((_tries - 1))
    sleep 0.2
  done
}

# shown LOG PID: waits (up to a minute) until the program PID, started with
# TAVORA_STARTUP_REPORT=1 and its stderr in LOG, reports its window shown.
# Fails when it does not, or when the program ends first.
shown() {
  _i=0
  until grep -q '^Tavora window: shown' "$1"; do
    _i=$((_i + 1))
    [ $_i -gt 600 ] && return 1
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
}
