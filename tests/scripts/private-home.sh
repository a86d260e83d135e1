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
