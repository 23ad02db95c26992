// The terminal's size, and the rule that the screen needs 80 x 25 of it.
#include <sys/ioctl.h>

#include "console/terminal_state.h"
#include "console/video.h"

namespace {

void size_now(int* cols, int* rows) {
  struct winsize ws;
  if (term.screen_size != nullptr) {
    term.screen_size(cols, rows);
  } else if (term.is_terminal && ioctl(term.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
             ws.ws_row > 0) {
    *cols = ws.ws_col;
    *rows = ws.ws_row;
  } else {
    // A terminal that can't tell its size is taken to be big enough, and
    // a connection that is no terminal shows the PC's screen.
    *cols = SCREEN_COLS;
    *rows = SCREEN_ROWS;
  }
}

bool too_small(int cols, int rows) { return cols < SCREEN_COLS || rows < SCREEN_ROWS; }

}  // namespace

void terminal_read_size() {
  size_now(&term.cols, &term.rows);
  term.too_small = too_small(term.cols, term.rows);
  term.size_note_up = false;
}

bool terminal_too_small_now() {
  int cols, rows;
  size_now(&cols, &rows);
  return too_small(cols, rows);
}
