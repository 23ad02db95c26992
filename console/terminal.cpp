#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/conio.h"
#include "console/device.h"
#include "console/terminal_environment.h"
#include "console/terminal_state.h"
#include "console/video.h"

TerminalState term;

namespace {

// One line on standard error, with the system's reason where there is one.
[[noreturn]] void refuse(const char* why, int error = 0) {
  if (error != 0)
    std::fprintf(stderr, "ballot: %s: %s\n", why, std::strerror(error));
  else
    std::fprintf(stderr, "ballot: %s\n", why);
  std::exit(EXIT_NO_TERMINAL);
}

void restore_at_exit() { terminal_give_back(true); }

// The save needs one descriptor of its own while the run holds the rest.
bool spare_descriptor() {
  const int fd = fcntl(term.in_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The signal pipe's two and the save's one.
constexpr const char TOO_FEW_DESCRIPTORS[] =
    "needs 3 free file descriptors besides the standard three (ulimit -n)";

}  // namespace

TerminalOptions terminal_default_options() {
  return {STDIN_FILENO, STDOUT_FILENO, false, false, read, write, nullptr, nullptr};
}

void terminal_start() { terminal_start(terminal_default_options()); }

void terminal_start(const TerminalOptions& options) {
  term.in_fd = options.in_fd;
  term.out_fd = options.out_fd;
  term.is_terminal = !options.no_terminal;
  term.receive = options.receive;
  term.send = options.send;
  term.clock = options.clock;
  term.screen_size = options.screen_size;
  if (term.is_terminal && (!isatty(term.in_fd) || !isatty(term.out_fd)))
    refuse("needs a terminal on standard input and output");
  const TerminalEnvironment env = read_terminal_environment(options.door_run);
  // A door's TERM is the board's, not the caller's: it decides nothing.
  if (!options.door_run && !env.cursor_addressing)
    refuse("this terminal (TERM) can't move its cursor, which the pages need");
  term.variables = env.variables;
  term.answers = TerminalAnswers{};
  term.ask_identity = env.ask_identity;
  term.mode = env.mode;
  // Without colour the PC has a monochrome adapter, and says so.
  if (term.mode.monochrome) use_monochrome_adapter(true);
  term.escdelay_ms = env.escdelay_ms;
  if (term.is_terminal && tcgetattr(term.in_fd, &term.saved_modes) != 0)
    refuse("cannot read the terminal's modes", errno);
  // Each step undoes the ones before it when it fails.
  if (!signals_catch()) refuse(TOO_FEW_DESCRIPTORS);
  if (!spare_descriptor()) {
    signals_release();
    refuse(TOO_FEW_DESCRIPTORS);
  }
  terminal_build_crash_restore();
  term_view_reset(&term.view);
  input_start();
  if (!terminal_take(true)) {
    const int error = errno;
    signals_release();
    refuse("cannot set the terminal's modes", error);
  }
  term.started = true;
  std::atexit(restore_at_exit);
}

void terminal_ask(const char* question, int timeout_ms, bool (*answered)()) {
  terminal_write_text(question);
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!answered()) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= timeout_ms) break;
    if (term.pending_stop) terminal_end_by_signal(term.pending_stop);
    struct pollfd fds[2] = {{term.in_fd, POLLIN, 0}, {term.signal_pipe[0], POLLIN, 0}};
    const int r = poll(fds, 2, static_cast<int>(timeout_ms - spent));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) input_read();
    if (fds[1].revents & POLLIN) signals_take_pending();
  }
  terminal_read_size();
  term.typed_too_small = term.too_small;
}

void device_present() {
  if (!term.started || !term.held) return;
  std::size_t n;
  if (term.too_small) {
    if (term.size_note_up) return;
    n = render_too_small(&term.view, term.cols, term.rows, &term.mode, term.out_buffer);
    term.size_note_up = true;
  } else {
    const ScreenState next{screenaddr,           console.x,     console.y,
                           console.cursor_shape, console.bells, &screen_damage};
    console.bells = 0;
    n = render_update(&term.view, &next, &term.mode, term.out_buffer);
    damage_clear(&screen_damage);
  }
  terminal_write(term.out_buffer, n);
}

void terminal_repaint() {
  term.view.known = false;
  terminal_read_size();
  device_present();
}

int device_read_key() {
  for (;;) {
    if (term.pending_stop) terminal_end_by_signal(term.pending_stop);
    int key;
    if (input_next(&key)) {
      if (key != QUEUED_RESIZE) {
        if (term.clock != nullptr) term.clock->key_taken();
        return key;
      }
      terminal_repaint();  // every resize repaints
      continue;
    }
    const long clock_ms = term.clock != nullptr ? term.clock->ms_until_due() : -1;
    if (clock_ms == 0) {
      term.clock->due();
      continue;
    }
    struct pollfd fds[2] = {{term.in_fd, POLLIN, 0}, {term.signal_pipe[0], POLLIN, 0}};
    // The Esc pause, or the clock if it is due first (a wait of at most a
    // minute at a time, then the clock is asked again).
    const bool esc_wait =
        key_decoder_pending(&term.decoder) && (clock_ms < 0 || term.escdelay_ms <= clock_ms);
    const int timeout = esc_wait       ? term.escdelay_ms
                        : clock_ms < 0 ? -1
                                       : static_cast<int>(std::min(clock_ms, 60000L));
    const int r = poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::exit(EXIT_TERMINAL_LOST);
    }
    if (r == 0) {
      if (esc_wait) input_escdelay_passed();
      continue;
    }
    // Keys typed before a resize are taken at the size they were typed at.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) input_read();
    if (fds[1].revents & POLLIN) signals_take_pending();
  }
}
