#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/terminal_state.h"

void terminal_write(const char* p, std::size_t n) {
  while (n > 0) {
    // Stop now, even in the middle of a slow update; the caller quits.
    if (term.pending_stop && term.held) return;
    const ssize_t w = term.send(term.out_fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by whoever started us: wait for room.
      // On the way out after a stop, one that takes nothing is given up.
      struct pollfd out = {term.out_fd, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0 && term.pending_stop) return;
    } else {
      return;  // the terminal is gone; the next read ends the run
    }
  }
}

void terminal_write_text(const char* s) { terminal_write(s, std::strlen(s)); }
