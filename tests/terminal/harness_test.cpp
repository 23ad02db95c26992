// The test harness itself: libvterm's screen as read back, and programs
// run in a pseudo-terminal. Shell commands stand in for the program.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_harness.h"
#include "tests/support/vterm_screen.h"

namespace {

// Checks the screen and pseudo-terminal helpers that other terminal tests can build on. ScreenTest
// feeds bytes straight into a VtScreen and reads back cells, text, cursor and replies. PtyTest
// runs shell scripts through a PtyRun, whose screen collects what the child prints. Its tests
// mostly start a script, wait for a text that proves the script has got far enough, act on it, and
// then check the screen or the exit status. Skipping that wait would let keys or signals arrive
// before the script is ready for them.
constexpr int WAIT_MS = 30000;  // generous: met waits return at once, CI runs every test together

// A screen of 4 rows by 20 columns. Each test calls open first, choosing UTF-8 or byte mode;
// TearDown closes the screen even when an ASSERT ends the test early.
struct ScreenTest : ::testing::Test {
  VtScreen s{};
  void open(bool utf8) { vt_open(&s, 4, 20, utf8); }
  void TearDown() override { vt_close(&s); }
};

struct PtyTest : ::testing::Test {
  PtyRun run;
  // Starts /bin/sh -c script in an 80 x 25 terminal unless opt says otherwise.
  void start(const char* script, PtyOptions opt = {}) {
    // Path and args are always replaced; the caller's size, environment, directory and stderr
    // settings stay.
    opt.path = "/bin/sh";
    opt.args = {"-c", script};
    ASSERT_TRUE(pty_start(&run, opt)) << run.error;
  }
  void TearDown() override {
    // This also runs after a start that failed and after a test's own pty_stop, so pty_stop has to
    // cope with both.
    pty_stop(&run);
    // Signal dispositions belong to the whole process, so an ignored signal would carry over into
    // later tests run in it.
    signal(SIGHUP, SIG_DFL);  // in case a test ignored them
    signal(SIGTERM, SIG_DFL);
  }
};

struct CellCase {
  int col;
  char32_t ch;
  int fg_kind;  // 0 default, 1 palette, 2 direct
  int fg;       // palette index, or 0xRRGGBB
  int bg_kind;
  int bg;
  bool bold, blink, reverse;
};

int colour_value(const VtColor& c) {
  // Packs a direct colour as 0xRRGGBB: 250, 128, 0 becomes 0xFA8000. Otherwise the palette index
  // is given, which the tests expect to be -1 for a default colour.
  if (c.is_rgb) return c.r << 16 | c.g << 8 | c.b;
  return c.index;
}

int colour_kind(const VtColor& c) { return c.is_default ? 0 : c.is_rgb ? 2 : 1; }

TEST_F(ScreenTest, CellsKeepGlyphColoursAndAttributesAsSent) {
  open(true);
  vt_feed(&s,
          "\x1b[31;44mA"                      // palette, normal
          "\x1b[1;5;92;100mB"                 // bright, bold, blink
          "\x1b[0;38;5;200;48;5;17mC"         // 256-colour palette
          "\x1b[38;2;1;2;3;48;2;250;128;0mD"  // direct colour
          "\x1b[39;7m\xe2\x96\x88"            // default fg, reverse, U+2588
          "\x1b[0mE");
  // SGR 92 and 100 are the bright colours, palette 10 and 8. Column 4 resets only its foreground,
  // so D's direct background is still there, and reverse is reported as a flag without swapping
  // the two colours. Column 6 was never written and reads as a blank.
  const CellCase cases[] = {
      {0, U'A', 1, 1, 1, 4, false, false, false},
      {1, U'B', 1, 10, 1, 8, true, true, false},
      {2, U'C', 1, 200, 1, 17, false, false, false},
      {3, U'D', 2, 0x010203, 2, 0xFA8000, false, false, false},
      {4, U'\u2588', 0, -1, 2, 0xFA8000, false, false, true},
      {5, U'E', 0, -1, 0, -1, false, false, false},
      {6, U' ', 0, -1, 0, -1, false, false, false},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.col);
    VtCell cell = vt_cell(&s, 0, c.col);
    EXPECT_EQ(cell.ch, c.ch);
    EXPECT_EQ(colour_kind(cell.fg), c.fg_kind);
    EXPECT_EQ(colour_value(cell.fg), c.fg);
    EXPECT_EQ(colour_kind(cell.bg), c.bg_kind);
    EXPECT_EQ(colour_value(cell.bg), c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.blink, c.blink);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
  // The row is 20 cells wide, but its text ends at the last glyph: trailing blanks are dropped.
  EXPECT_EQ(vt_row_text(&s, 0), "ABCD\u2588E");
}

TEST_F(ScreenTest, ByteModeTakesHighBytesAsGlyphsNotControls) {
  open(false);
  // 0x9B would be CSI to an 8-bit VT terminal, eating the "1m" after it.
  vt_feed(&s,
          "\x80\x9b"
          "1m\xb0\xdb\xff");
  // Cells keep the raw byte values in this mode; only the text functions below turn code page 437
  // into UTF-8.
  const char32_t expected[] = {0x80, 0x9B, U'1', U'm', 0xB0, 0xDB, 0xFF};
  for (int col = 0; col < 7; col++) EXPECT_EQ(vt_cell(&s, 0, col).ch, expected[col]) << col;
  EXPECT_FALSE(vt_cell(&s, 0, 2).bold);
  EXPECT_EQ(vt_row_text(&s, 0), "\u00c7\u00a21m\u2591\u2588\u00a0");
  int row, col;
  ASSERT_TRUE(vt_find_text(&s, "\u2591\u2588", &row, &col));
  EXPECT_EQ(row, 0);
  // The position is counted in cells, not bytes: the two accented or currency glyphs before it
  // take two bytes each in UTF-8, which would give 6.
  EXPECT_EQ(col, 4);
}

TEST_F(ScreenTest, CursorStateBellsAndReplies) {
  open(true);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_shape, VT_CURSOR_BLOCK);
  // Moves the cursor to row 3, column 7, hides it, makes it a steady underline, rings twice, then
  // asks for the device attributes and the cursor position. The sequence counts from 1 and
  // vt_cursor from 0, hence 2 and 6.
  vt_feed(&s, "\x1b[3;7H\x1b[?25l\x1b[4 q\a\a\x1b[c\x1b[6n");
  int row, col;
  vt_cursor(&s, &row, &col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 6);
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_EQ(s.cursor_shape, VT_CURSOR_UNDERLINE);
  EXPECT_FALSE(s.cursor_blink);
  EXPECT_EQ(s.bells, 2);
  std::string replies;
  vt_take_replies(&s, &replies);
  EXPECT_EQ(replies, "\x1b[?1;2c\x1b[3;7R");
  // Taking the replies empties the queue, so a second call must overwrite the string with nothing.
  vt_take_replies(&s, &replies);
  EXPECT_EQ(replies, "");
}

TEST_F(ScreenTest, SequencesSplitAcrossFeedsAndResize) {
  open(true);
  const std::string bytes = "\x1b[1;32mG\xe2\x96\x88";
  // One byte at a time cuts both the colour sequence and the three-byte glyph, so the parser has
  // to keep its state between feeds.
  for (char b : bytes) vt_feed(&s, &b, 1);
  EXPECT_EQ(vt_cell(&s, 0, 0).fg.index, 2);
  EXPECT_EQ(vt_cell(&s, 0, 1).ch, U'\u2588');
  // Cut after text in the same feed, as reads from a pty often are.
  vt_feed(&s, "x\xe2\x96");
  vt_feed(&s, "\x80y");
  EXPECT_EQ(vt_cell(&s, 0, 3).ch, U'\u2580');
  EXPECT_EQ(vt_cell(&s, 0, 4).ch, U'y');
  vt_resize(&s, 6, 30);
  EXPECT_EQ(vt_cell(&s, 0, 0).ch, U'G');
  vt_feed(&s, "\x1b[6;30HZ");
  EXPECT_EQ(vt_cell(&s, 5, 29).ch, U'Z');
  // After the resize the last row is 5; a cell outside the screen comes back blank with default
  // colours.
  EXPECT_TRUE(vt_cell(&s, 6, 0).fg.is_default);  // off screen
}

TEST_F(PtyTest, ShellOutputLandsInTheCells) {
  // The doubled backslashes leave \033 for the shell's printf to turn into ESC. The sleep keeps
  // the child alive while its screen is examined.
  start("printf '\\033[2;3H\\033[33;41mhi\\033[0m there'; sleep 5");
  ASSERT_TRUE(pty_wait_text(&run, "hi there", WAIT_MS)) << pty_dump(&run);
  VtCell h = vt_cell(&run.screen, 1, 2);
  EXPECT_EQ(h.ch, U'h');
  EXPECT_EQ(h.fg.index, 3);
  EXPECT_EQ(h.bg.index, 1);
  EXPECT_TRUE(vt_cell(&run.screen, 1, 5).fg.is_default);
  int row, col;
  vt_cursor(&run.screen, &row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 10);
  // The count is of raw bytes, escapes included: 6 to move, 8 for the colours, 2 for "hi", 4 to
  // reset and 6 for " there".
  EXPECT_EQ(run.bytes_received, 26);
}

TEST_F(PtyTest, KeysReachTheProgramAndRepliesAreWrittenBack) {
  // Raw input: the keys and the terminal's DA1 answer arrive byte for byte.
  start(
      "stty raw -echo; printf 'go\\033[c'; head -c 16 | od -An -tx1 | tr -d ' \\n'; "
      "printf '|'; sleep 5");
  // "go" is printed after stty, so once it shows, the keys will arrive raw and without echo. The
  // script reads exactly 16 bytes: 7 of the terminal's answer and 9 from the four keys.
  ASSERT_TRUE(pty_wait_text(&run, "go", WAIT_MS)) << pty_dump(&run);
  ASSERT_TRUE(pty_send(&run, std::string(KEY_UP) + KEY_DEL + KEY_ENTER + KEY_BACKSPACE));
  ASSERT_TRUE(pty_wait_text(&run, "|", WAIT_MS)) << pty_dump(&run);
  // ESC [ ? 1 ; 2 c, then the keys.
  EXPECT_EQ(vt_row_text(&run.screen, 0), "go1b5b3f313b32631b5b411b5b337e0d7f|");
}

TEST_F(PtyTest, ResizeIsSeenByTheChild) {
  PtyOptions opt;
  opt.cols = 90;
  opt.rows = 30;
  // The trap is set before the first size is printed, so seeing "30 90" means a resize will be
  // noticed. The shell runs a trap only between commands, which is why it loops over short sleeps
  // and not one long one.
  start(
      "trap 'stty size' WINCH; stty size; i=0; while [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); "
      "done",
      opt);
  ASSERT_TRUE(pty_wait_text(&run, "30 90", WAIT_MS)) << pty_dump(&run);
  // pty_resize takes columns first, while stty prints rows first.
  pty_resize(&run, 100, 40);
  EXPECT_EQ(run.screen.rows, 40);
  EXPECT_EQ(run.screen.cols, 100);
  EXPECT_TRUE(pty_wait_text(&run, "40 100", WAIT_MS)) << pty_dump(&run);
}

TEST_F(PtyTest, EnvironmentWorkingDirectoryAndPipedStderr) {
  // Set in the test's own environment to show that it does not reach the child: the field between
  // the second and third bars must be empty.
  setenv("BALLOT_LEAK", "from the test's shell", 1);
  PtyOptions opt;
  opt.env = {"COLORTERM=truecolor", "TERM=vt100"};
  opt.cwd = "/tmp";
  opt.pipe_stderr = true;
  start("echo \"[$TERM|$COLORTERM|$BALLOT_LEAK|$(pwd)]\"; echo oops >&2; exit 0", opt);
  // Let it end unread: its last output must still be collected.
  poll(nullptr, 0, 300);
  PtyExit e = pty_wait_exit(&run, WAIT_MS);
  unsetenv("BALLOT_LEAK");
  EXPECT_TRUE(e.exited);
  EXPECT_TRUE(vt_find_text(&run.screen, "[vt100|truecolor||/tmp]")) << pty_dump(&run);
  // With pipe_stderr the error output goes to err_text and must stay off the screen.
  EXPECT_FALSE(vt_find_text(&run.screen, "oops")) << pty_dump(&run);
  EXPECT_EQ(run.err_text, "oops\n");
}

TEST_F(PtyTest, UnrunnableProgramIsReported) {
  PtyOptions opt;
  opt.path = "/nonexistent/ballot";
  EXPECT_FALSE(pty_start(&run, opt));
  EXPECT_NE(run.error.find("/nonexistent/ballot"), std::string::npos) << run.error;
  // A path that does run leaves the working directory as the only cause of the second failure.
  opt.path = "/bin/sh";
  opt.cwd = "/nonexistent";
  EXPECT_FALSE(pty_start(&run, opt));
  EXPECT_NE(run.error.find("chdir"), std::string::npos) << run.error;
}

struct EndCase {
  const char* name;
  const char* script;
  int action;  // 0 none, 1 SIGTERM to the child, 2 close the terminal
  bool exited;
  // An exit code when exited is true, otherwise the number of the signal that ended the child.
  int code_or_signal;
};

TEST_F(PtyTest, ExitStatusesAndSignalsAreReported) {
  const EndCase cases[] = {
      {"exit 0", "exit 0", 0, true, 0},
      {"exit 3", "echo bye; exit 3", 0, true, 3},
      {"killed by itself", "kill -USR1 $$", 0, false, SIGUSR1},
      {"signal sent", "echo up; while :; do sleep 0.05; done", 1, false, SIGTERM},
      {"terminal closed", "echo up; while :; do sleep 0.05; done", 2, false, SIGHUP},
  };
  // As under nohup: what the test ignores, the program must not.
  signal(SIGHUP, SIG_IGN);
  // Ignored signals stay ignored across exec, so unless pty_start restores them the last two
  // scripts would loop on until the timeout.
  signal(SIGTERM, SIG_IGN);
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    if (c.action != 0) {
      // Only the scripts that loop print "up"; it shows the shell is running before it is
      // signalled or hung up.
      ASSERT_TRUE(pty_wait_text(&run, "up", WAIT_MS)) << pty_dump(&run);
    }
    if (c.action == 1) {
      EXPECT_TRUE(pty_signal(&run, SIGTERM));
    }
    if (c.action == 2) pty_hangup(&run);
    PtyExit e = pty_wait_exit(&run, WAIT_MS);
    EXPECT_FALSE(e.killed_at_timeout);
    EXPECT_EQ(e.exited, c.exited);
    EXPECT_EQ(e.signaled, !c.exited);
    EXPECT_EQ(c.exited ? e.code : e.signal, c.code_or_signal);
    // The same run is used for each case, so it has to be stopped before the next start.
    pty_stop(&run);
  }
}

TEST_F(PtyTest, ChildThatNeverEndsIsKilledAtTheTimeout) {
  start("trap '' HUP TERM INT; echo up; while :; do sleep 0.05; done");
  // The trap comes before "up", so the hangup below is sure to be ignored. Only SIGKILL, which
  // cannot be trapped, ends the script once the 300 ms are over.
  ASSERT_TRUE(pty_wait_text(&run, "up", WAIT_MS)) << pty_dump(&run);
  pty_hangup(&run);
  PtyExit e = pty_wait_exit(&run, 300);
  EXPECT_TRUE(e.killed_at_timeout);
  EXPECT_TRUE(e.signaled);
  EXPECT_EQ(e.signal, SIGKILL);
}

TEST_F(PtyTest, QuietWaitLastsUntilTheOutputPauses) {
  start("for c in a b c d e f g h; do printf $c; sleep 0.05; done; sleep 5");
  ASSERT_TRUE(pty_wait_text(&run, "a", WAIT_MS)) << pty_dump(&run);
  // The letters come about 50 ms apart, well within the 250 ms of silence asked for, so the wait
  // must not end between them. The final sleep makes the pause a real silence and not the child's
  // exit.
  EXPECT_TRUE(pty_wait_quiet(&run, 250, WAIT_MS));
  EXPECT_EQ(vt_row_text(&run.screen, 0), "abcdefgh") << pty_dump(&run);
  pty_stop(&run);
  start("while :; do echo busy; sleep 0.01; done");
  // The script prints about every 10 ms, so 500 ms of silence never comes and the 300 ms limit
  // ends the wait with false.
  EXPECT_FALSE(pty_wait_quiet(&run, 500, 300));
}

}  // namespace
