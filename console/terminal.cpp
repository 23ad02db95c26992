#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/conio.h"
#include "console/device.h"
#include "console/key_decoder.h"
#include "console/render.h"
#include "console/video.h"

namespace {

constexpr int IN = STDIN_FILENO;
constexpr int OUT = STDOUT_FILENO;
constexpr int DEFAULT_ESCDELAY_MS = 300;

struct termios saved_modes;
bool started = false;
bool restored = false;
bool keyboard_protocol_on = false;
RenderMode mode;
TermView view;
int escdelay_ms = DEFAULT_ESCDELAY_MS;
bool too_small = false;
bool size_note_up = false;  // the too-small note is on the terminal
int term_cols = 0;
int term_rows = 0;

// One output buffer, written once per update.
char out_buffer[RENDER_BUFFER_BYTES];

// Keys decoded and not yet handed out. Input is read only when this is
// empty, so it never holds more than one read's worth.
constexpr int QUEUE_SIZE = 1024;
int key_queue[QUEUE_SIZE];
int queue_head = 0;
int queue_tail = 0;
KeyDecoder decoder;

// Signals arrive through a pipe, so a wait for keys sees them at once.
int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t pending_stop = 0;
// A resize repaints; the others end the run with the terminal restored.
constexpr int CAUGHT_SIGNALS[] = {SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGINT};

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig != SIGWINCH) pending_stop = sig;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &b, 1);
  errno = saved_errno;
}

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    // Stop now, even in the middle of a slow update; the caller quits.
    if (pending_stop && !restored) return;
    const ssize_t w = write(OUT, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by whoever started us: wait for room.
      // On the way out after a stop, one that takes nothing is given up.
      struct pollfd out = {OUT, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0 && pending_stop) return;
    } else {
      return;  // the terminal is gone; the next read ends the run
    }
  }
}

void write_text(const char* s) { write_all(s, std::strlen(s)); }

// Gives the terminal back: modes, colours, cursor. Safe to call twice.
void restore_terminal(bool present_first) {
  if (!started || restored) return;
  if (present_first) device_present();
  restored = true;
  const ScreenState last{screenaddr, console.x, console.y, console.cursor_shape, 0};
  std::size_t n = render_restore(&view, &last, &mode, out_buffer);
  if (keyboard_protocol_on) {
    std::memcpy(out_buffer + n, "\x1b[<u", 4);
    n += 4;
  }
  std::memcpy(out_buffer + n, "\x1b[?7h", 5);
  n += 5;
  write_all(out_buffer, n);
  tcsetattr(IN, TCSANOW, &saved_modes);
}

void restore_at_exit() { restore_terminal(true); }

[[noreturn]] void stop_by_signal(int sig) {
  // A terminal that has stopped reading (a stalled connection) must not
  // hold the way out: the last writes don't block. The flags are shared
  // with whoever started us, so they are put back.
  const int flags = fcntl(OUT, F_GETFL);
  if (flags >= 0) fcntl(OUT, F_SETFL, flags | O_NONBLOCK);
  restore_terminal(false);
  if (flags >= 0) fcntl(OUT, F_SETFL, flags);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

void read_size() {
  struct winsize ws;
  if (ioctl(OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_cols = ws.ws_col;
    term_rows = ws.ws_row;
  } else {
    // A terminal that can't tell its size is taken to be big enough.
    term_cols = SCREEN_COLS;
    term_rows = SCREEN_ROWS;
  }
  too_small = term_cols < SCREEN_COLS || term_rows < SCREEN_ROWS;
}

void on_resize() {
  read_size();
  view.known = false;  // every resize repaints
  size_note_up = false;
  device_present();
}

void handle_signal_bytes() {
  unsigned char sigs[64];
  ssize_t n = read(signal_pipe[0], sigs, sizeof sigs);
  bool resized = false;
  for (ssize_t i = 0; i < n; ++i) {
    if (sigs[i] == SIGWINCH) {
      resized = true;
    } else {
      stop_by_signal(sigs[i]);
    }
  }
  if (resized) on_resize();
}

void queue_push(int key) {
  const int next = (queue_tail + 1) % QUEUE_SIZE;
  if (next == queue_head) return;
  key_queue[queue_tail] = key;
  queue_tail = next;
}

void take_events(const KeyEvents* ev) {
  for (int i = 0; i < ev->count; ++i) {
    const int code = ev->code[i];
    if (code == KEY_REPLY_KEYBOARD_PROTOCOL) {
      if (!keyboard_protocol_on) {
        // Disambiguated escape codes: Esc arrives as a sequence of its
        // own and is never a guess.
        keyboard_protocol_on = true;
        write_text("\x1b[>1u");
      }
    } else if (too_small) {
      // The voter can't see the screen: typing goes nowhere, Esc quits.
      if (code == pc_key::ESC) std::exit(0);
    } else {
      queue_push(code);
    }
  }
}

void read_input() {
  unsigned char bytes[256];
  const ssize_t n = read(IN, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    // The terminal has gone away: end the run as Esc does, unless a signal
    // to stop came with it.
    if (pending_stop) stop_by_signal(pending_stop);
    std::exit(0);
  }
  for (ssize_t i = 0; i < n; ++i) {
    KeyEvents ev{{}, 0};
    key_decoder_feed(&decoder, bytes[i], &ev);
    take_events(&ev);
  }
}

int env_int(const char* name, int fallback) {
  const char* s = std::getenv(name);
  if (s == nullptr || *s == '\0') return fallback;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (*end != '\0' || v < 0 || v > 10000) return fallback;
  return static_cast<int>(v);
}

bool env_is(const char* name, const char* value) {
  const char* s = std::getenv(name);
  return s != nullptr && std::strcmp(s, value) == 0;
}

void choose_mode() {
  mode.truecolor = env_is("COLORTERM", "truecolor") || env_is("COLORTERM", "24bit");
  mode.cp437 = env_is("BALLOT_CP437", "1");
  const bool linux_console = env_is("TERM", "linux");
  mode.bold_is_bright = linux_console;
  mode.linux_cursor = linux_console;
  escdelay_ms = env_int("ESCDELAY", DEFAULT_ESCDELAY_MS);
}

void catch_signals() {
  if (pipe(signal_pipe) != 0) return;
  for (int fd : signal_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocked write or wait returns, so a stop is prompt.
  for (int sig : CAUGHT_SIGNALS) sigaction(sig, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit must fail the ballot's write, which is reported,
  // rather than kill the run with the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void terminal_start() {
  if (!isatty(IN) || !isatty(OUT)) {
    std::fprintf(stderr, "ballot: needs a terminal on standard input and output\n");
    std::exit(1);
  }
  if (tcgetattr(IN, &saved_modes) != 0) {
    std::fprintf(stderr, "ballot: cannot read the terminal's modes: %s\n", std::strerror(errno));
    std::exit(1);
  }
  choose_mode();
  catch_signals();
  struct termios raw = saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(IN, TCSANOW, &raw);
  started = true;
  std::atexit(restore_at_exit);
  key_decoder_init(&decoder);
  decoder.cp437_input = mode.cp437;
  view.known = false;
  view.pen = -1;
  view.row = -1;
  view.col = -1;
  view.shape = -1;
  read_size();
  // Autowrap off, so the bottom-right cell never scrolls the screen; then
  // ask whether the keyboard protocol is spoken (the answer comes as input).
  write_text(mode.linux_cursor ? "\x1b[?7l" : "\x1b[?7l\x1b[?u");
}

void device_present() {
  if (!started || restored) return;
  std::size_t n;
  if (too_small) {
    if (size_note_up) return;
    n = render_too_small(&view, term_cols, term_rows, out_buffer);
    size_note_up = true;
  } else {
    const ScreenState next{screenaddr, console.x, console.y, console.cursor_shape, console.bells};
    console.bells = 0;
    n = render_update(&view, &next, &mode, out_buffer);
  }
  write_all(out_buffer, n);
}

int device_read_key() {
  for (;;) {
    if (pending_stop) stop_by_signal(pending_stop);
    if (queue_head != queue_tail) {
      const int key = key_queue[queue_head];
      queue_head = (queue_head + 1) % QUEUE_SIZE;
      return key;
    }
    struct pollfd fds[2] = {{IN, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    const int timeout = key_decoder_pending(&decoder) ? escdelay_ms : -1;
    const int r = poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::exit(0);
    }
    if (r == 0) {
      KeyEvents ev{{}, 0};
      key_decoder_timeout(&decoder, &ev);
      take_events(&ev);
      continue;
    }
    // Keys typed before a resize are taken at the size they were typed at.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
    if (fds[1].revents & POLLIN) handle_signal_bytes();
  }
}
