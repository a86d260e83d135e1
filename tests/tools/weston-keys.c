/* A weston module that types keys for tests: a keyboard on a seat of its
 * own, fed from the FIFO named by TAVORA_WESTON_KEYS. Each line written to
 * the FIFO is one chord, key names joined by "+" ("alt+F4", "Return"): the
 * keys go down in order and up in reverse, to the surface that has the
 * keyboard focus, as if typed on a real keyboard.
 *
 * weston --modules=/path/weston-keys.so ... */
#include <libweston/libweston.h>
#include <weston.h>

#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

/* Exported by libweston for its backends; not in its public headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

static struct weston_seat keys_seat;
static int keys_fd = -1;
static char keys_line[256];
static size_t keys_len;

static const struct {
  const char *name;
  uint32_t code;
} key_names[] = {
  {"alt", KEY_LEFTALT}, {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"Return", KEY_ENTER},
  {"Escape", KEY_ESC}, {"Tab", KEY_TAB}, {"F4", KEY_F4}, {"q", KEY_Q}, {"s", KEY_S}, {"y", KEY_Y},
  {"n", KEY_N},
};

static uint32_t key_code(const char *name) {
  for (size_t i = 0; i < sizeof key_names / sizeof key_names[0]; ++i)
    if (strcmp(key_names[i].name, name) == 0) return key_names[i].code;
  return 0;
}

static void send_key(uint32_t code, enum wl_keyboard_key_state state) {
  struct timespec now;
  weston_compositor_get_time(&now);
  notify_key(&keys_seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

static void type_chord(char *line) {
  uint32_t codes[8];
  size_t n = 0;
  for (char *save = NULL, *name = strtok_r(line, "+", &save); name && n < 8; name = strtok_r(NULL, "+", &save)) {
    const uint32_t code = key_code(name);
    if (code == 0) {
      weston_log("weston-keys: unknown key \"%s\"\n", name);
      return;
    }
    codes[n++] = code;
  }
  for (size_t i = 0; i < n; ++i) send_key(codes[i], WL_KEYBOARD_KEY_STATE_PRESSED);
  for (size_t i = n; i > 0; --i) send_key(codes[i - 1], WL_KEYBOARD_KEY_STATE_RELEASED);
}

static int keys_readable(int fd, uint32_t mask, void *data) {
  (void)mask;
  (void)data;
  char c;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') {
      keys_line[keys_len] = '\0';
      keys_len = 0;
      type_chord(keys_line);
    } else if (keys_len + 1 < sizeof keys_line) {
      keys_line[keys_len++] = c;
    }
  }
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *ec, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  const char *path = getenv("TAVORA_WESTON_KEYS");
  if (!path) {
    weston_log("weston-keys: TAVORA_WESTON_KEYS names no FIFO\n");
    return -1;
  }
  /* Open for writing too, so that no end of file comes between writers. */
  keys_fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (keys_fd < 0) {
    weston_log("weston-keys: cannot open %s\n", path);
    return -1;
  }
  weston_seat_init(&keys_seat, ec, "keys");
  if (weston_seat_init_keyboard(&keys_seat, NULL) < 0) return -1;
  wl_event_loop_add_fd(wl_display_get_event_loop(ec->wl_display), keys_fd, WL_EVENT_READABLE, keys_readable, NULL);
  return 0;
}
