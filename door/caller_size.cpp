/*
 * Learns the caller's screen size by wrapping the terminal's receive function and picking the
 * cursor report out of the bytes that pass through. caller_size_watch resets the shared watch
 * state and installs the wrapper, so it must run before caller_size_ask. The ask sends the
 * question and waits until the parser marks it answered or the time is out; caller_screen gives
 * whatever size is recorded by then.
 */
#include "door/caller_size.h"

#include <sys/types.h>

#include "console/video.h"

namespace {

// To the bottom-right corner, as far as the caller's screen goes, and a
// cursor position request; ANSI.SYS answered ESC [ row ; col R.
constexpr char QUESTION[] = "\x1b[255;255H\x1b[6n";
constexpr long ANSWER_MAX = 9999;

ssize_t (*inner_receive)(int fd, void* bytes, std::size_t size);

enum Phase { GROUND, ESCAPE, INTRO, ROW, COL };
struct Watch {
  bool asking;
  bool answered;
  Phase phase;
  long row, col;
  int cols, rows;
};
Watch watch;

// ESC [ 50 ; 132 R goes through ESCAPE, INTRO, ROW and COL and leaves rows at 50 and cols at 132.
void see(unsigned char b) {
  const bool digit = b >= '0' && b <= '9';
  switch (watch.phase) {
    case ESCAPE:
      watch.row = watch.col = 0;
      watch.phase = GROUND;
      if (b == '[') {
        watch.phase = INTRO;
        return;
      }
      break;
    case INTRO:
    case ROW:
      // Tested before the digit is added, so a value can reach 9998 * 10 + 9 = 99989, which still
      // fits an int.
      if (digit && watch.row < ANSWER_MAX) {
        watch.row = watch.row * 10 + (b - '0');
        watch.phase = ROW;
        return;
      }
      watch.phase = (watch.phase == ROW && b == ';') ? COL : GROUND;
      break;
    case COL:
      if (digit && watch.col < ANSWER_MAX) {
        watch.col = watch.col * 10 + (b - '0');
        return;
      }
      if (b == 'R' && watch.row > 0 && watch.col > 0 && watch.asking && !watch.answered) {
        watch.rows = static_cast<int>(watch.row);
        watch.cols = static_cast<int>(watch.col);
        watch.answered = true;
      }
      watch.phase = GROUND;
      break;
    case GROUND:
      break;
  }
  // An ESC that breaks off one sequence starts the next.
  if (b == 0x1B) watch.phase = ESCAPE;
}

ssize_t watching_receive(int fd, void* bytes, std::size_t size) {
  const ssize_t n = inner_receive(fd, bytes, size);
  for (ssize_t i = 0; i < n; ++i) see(static_cast<const unsigned char*>(bytes)[i]);
  return n;
}

void caller_screen(int* cols, int* rows) {
  *cols = watch.cols;
  *rows = watch.rows;
}

bool answered() { return watch.answered; }

}  // namespace

void caller_size_watch(TerminalOptions* options) {
  watch = Watch{false, false, GROUND, 0, 0, SCREEN_COLS, SCREEN_ROWS};
  inner_receive = options->receive;
  options->receive = watching_receive;
  options->screen_size = caller_screen;
}

void caller_size_ask() {
  // A report that comes after the wait is ignored.
  watch.asking = true;
  terminal_ask(QUESTION, CALLER_SIZE_WAIT_MS, answered);
  watch.asking = false;
}
