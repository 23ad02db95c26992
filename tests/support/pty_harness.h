// Runs a program in a pseudo-terminal with libvterm as its terminal.
//
// The child gets a new session whose controlling terminal is the pty
// slave, as from a login: stdin, stdout and stderr on it (stderr may go
// to a pipe instead). Everything it writes is read into a VtScreen, whose
// replies (DA1, cursor reports) are written back as a terminal would.
// Every wait is bounded by a timeout in milliseconds; a child that
// outlives pty_wait_exit's timeout is killed with its process group.
//
//   PtyRun run;
//   PtyOptions opt;
//   opt.path = BALLOT_EXE;
//   opt.env = {"BALLOT_UPLOAD=..."};
//   ASSERT_TRUE(pty_start(&run, opt)) << run.error;
//   ASSERT_TRUE(pty_wait_text(&run, "Press any key", 5000)) << pty_dump(&run);
//   pty_send(&run, KEY_ENTER);
//   PtyExit e = pty_wait_exit(&run, 5000);   // e.exited, e.code ...
//
// A PtyRun must stay where it is from pty_start to pty_stop: the terminal
// keeps its address for its callbacks. Going out of scope stops it too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

// Keys as xterm sends them (normal cursor-key mode).
inline constexpr const char* KEY_UP = "\x1b[A";
inline constexpr const char* KEY_DOWN = "\x1b[B";
inline constexpr const char* KEY_RIGHT = "\x1b[C";
inline constexpr const char* KEY_LEFT = "\x1b[D";
inline constexpr const char* KEY_HOME = "\x1b[H";
inline constexpr const char* KEY_END = "\x1b[F";
inline constexpr const char* KEY_INS = "\x1b[2~";
inline constexpr const char* KEY_DEL = "\x1b[3~";
inline constexpr const char* KEY_PGUP = "\x1b[5~";
inline constexpr const char* KEY_PGDN = "\x1b[6~";
inline constexpr const char* KEY_F1 = "\x1bOP";
inline constexpr const char* KEY_F2 = "\x1bOQ";
inline constexpr const char* KEY_F3 = "\x1bOR";
inline constexpr const char* KEY_F4 = "\x1bOS";
inline constexpr const char* KEY_F5 = "\x1b[15~";
inline constexpr const char* KEY_ENTER = "\r";
inline constexpr const char* KEY_TAB = "\t";
inline constexpr const char* KEY_BACKSPACE = "\x7f";
inline constexpr const char* KEY_ESC = "\x1b";

// The byte a terminal sends for Ctrl and a letter: key_ctrl('X') is 0x18.
constexpr char key_ctrl(char letter) { return static_cast<char>(letter & 0x1F); }

struct PtyOptions {
  const char* path = nullptr;     // the program; argv[0] is this too
  std::vector<std::string> args;  // argv[1] on
  // "NAME=value" entries added to the environment, replacing any of the
  // same name. The child inherits the test's environment less the names
  // that change how a program talks to its terminal or finds its settings
  // (TERM, TERMINFO, COLORTERM, LANG, LC_*, ESCDELAY, COLUMNS, LINES,
  // NO_COLOR, BALLOT_*, SSH_CONNECTION and SSH_TTY, which lengthen the Esc
  // pause, and those that tell terminals apart: TERM_PROGRAM, VTE_VERSION,
  // XTERM_VERSION, TMUX, STY, NVIM), and TERM=xterm-256color, so a run
  // does not depend on the shell the tests were started from.
  std::vector<std::string> env;
  const char* cwd = nullptr;  // nullptr: the test's own
  int cols = 80;
  int rows = 25;
  bool utf8 = true;          // the terminal's mode, see vt_open
  bool pipe_stderr = false;  // stderr to PtyRun::err_text, not the pty
  bool keep_bytes = false;   // everything the terminal gets, in PtyRun::bytes
  // Who the terminal says it is, in place of libvterm's answers: sent back
  // when the program asks XTVERSION (CSI > q) and secondary device
  // attributes (CSI > c), e.g. xterm's recorded answers. Empty: libvterm's
  // own (nothing to CSI > q, CSI > 0 ; 100 ; 0 c).
  std::string answer_name;        // XTVERSION's whole answer, DCS > | ... ST
  std::string answer_attributes;  // CSI > Pp ; Pv ; Pc c
};

// How the child ended. Neither exited nor signaled: it could not be
// learned (the child was reaped elsewhere, or is stuck past SIGKILL).
struct PtyExit {
  bool exited;  // returned or called exit: code is valid
  int code;
  bool signaled;  // killed by a signal: signal is valid
  int signal;
  bool killed_at_timeout;  // it did not end in time and the harness killed it
};

struct PtyRun {
  pid_t pid = 0;    // 0 once reaped or never started
  int master = -1;  // -1 once closed
  int err_fd = -1;  // read end of the stderr pipe, or -1
  VtScreen screen{};
  bool screen_open = false;
  long long bytes_received = 0;  // everything read from the master
  bool keep_bytes = false;
  std::string bytes;                           // with PtyOptions::keep_bytes, what was read
  std::string answer_name, answer_attributes;  // from PtyOptions
  std::string query_tail;                      // the end of the last read, for a query cut in two
  std::string err_text;                        // the child's stderr, when piped
  std::string error;                           // why pty_start failed
  int wait_status = 0;                         // from waitpid once reaped
  bool reaped = false;
  bool killed_at_timeout = false;

  // A failed ASSERT leaves a test early: the child and the terminal must
  // not outlive it. One run owns one child, so it is never copied.
  PtyRun() = default;
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun();
};

// Opens the pty at opt's size and starts opt.path in it. Returns false,
// with the reason in run->error, when the pty cannot be opened or the
// program cannot be executed.
bool pty_start(PtyRun* run, const PtyOptions& opt);

// Writes bytes to the program as typed keys, reading its output meanwhile
// so neither side can block the other. Gives up once the program has
// taken nothing for timeout_ms.
bool pty_send(PtyRun* run, std::string_view bytes, int timeout_ms = 2000);

// Reads the program's output into the screen for ms milliseconds, or until
// the terminal side reports that the program closed it. Returns the number
// of bytes read.
long long pty_pump(PtyRun* run, int ms);

// Pumps until the predicate holds on the screen (checked at once too);
// false when timeout_ms passed first or the program closed the terminal
// without it holding.
bool pty_wait_until(PtyRun* run, const std::function<bool(const VtScreen&)>& holds, int timeout_ms);

// Pumps until text (UTF-8, within one row) is on the screen.
bool pty_wait_text(PtyRun* run, const char* text, int timeout_ms);

// Pumps until no output has come for quiet_ms; false if the output has
// not paused that long within timeout_ms.
bool pty_wait_quiet(PtyRun* run, int quiet_ms, int timeout_ms);

// Resizes the terminal: the kernel sends SIGWINCH to the program's
// foreground process group.
void pty_resize(PtyRun* run, int cols, int rows);

// Sends sig to the program (not to its process group).
bool pty_signal(PtyRun* run, int sig);

// Closes the terminal side, as when the terminal window goes away: the
// program's session gets SIGHUP and its reads and writes fail.
void pty_hangup(PtyRun* run);

// Waits for the program to end, reading its output meanwhile. At the
// timeout its process group is killed with SIGKILL and reaped; the result
// says so.
PtyExit pty_wait_exit(PtyRun* run, int timeout_ms);

// The screen and the cursor, for failure messages.
std::string pty_dump(const PtyRun* run);

// Kills the program if it still runs, closes everything and frees the
// terminal. Safe after a failed start and when called more than once.
void pty_stop(PtyRun* run);
