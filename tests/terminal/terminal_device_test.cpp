// The real terminal device, through a pseudo-terminal with libvterm on the
// other side: keys in raw mode, the screen, resizes, every way out.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/pty_harness.h"

namespace {

constexpr int WAIT_MS = 5000;

struct Probe {
  PtyRun run;
  explicit Probe(PtyOptions opt = {}) {
    if (opt.path == nullptr) opt.path = CONSOLE_PROBE_EXE;
    started = pty_start(&run, opt);
    ready = started && pty_wait_text(&run, "probe ready", WAIT_MS);
  }
  ~Probe() { pty_stop(&run); }
  std::string keys() { return vt_row_text(&run.screen, 2); }
  // Sends bytes, then waits until the log of key codes reads `expected`.
  bool sends(const std::string& bytes, const std::string& expected) {
    pty_send(&run, bytes);
    return pty_wait_until(&run, [&](const VtScreen& s) { return vt_row_text(&s, 2) == "keys:" + expected; },
                          WAIT_MS);
  }
  bool started = false;
  bool ready = false;
};

TEST(TerminalDevice, KeysArriveAsPcKeyCodesInRawMode) {
  const struct {
    const char* what;
    std::string bytes;
    const char* codes;
  } cases[] = {
      {"Ctrl-C is a key, not a signal", "\x03", " 3"},
      {"Ctrl-Z is a key, not a stop", "\x1a", " 3 26"},
      {"Enter", "\r", " 3 26 13"},
      {"Backspace as 127", "\x7f", " 3 26 13 8"},
      {"Backspace as 8", "\x08", " 3 26 13 8 8"},
      {"an arrow, two codes", "\x1b[A", " 3 26 13 8 8 0 72"},
      {"Del in application mode terminals", "\x1b[3~", " 3 26 13 8 8 0 72 0 83"},
      {"UTF-8 text as code page 437", "\xc3\xa9", " 3 26 13 8 8 0 72 0 83 130"},
  };
  Probe p;
  ASSERT_TRUE(p.ready) << p.run.error << pty_dump(&p.run);
  for (const auto& c : cases) ASSERT_TRUE(p.sends(c.bytes, c.codes)) << c.what << "\n" << pty_dump(&p.run);
}

TEST(TerminalDevice, LoneEscAfterThePauseEndsTheRunRestored) {
  PtyOptions opt;
  opt.env = {"ESCDELAY=50"};
  Probe p(opt);
  ASSERT_TRUE(p.ready) << pty_dump(&p.run);
  pty_send(&p.run, "\x1b");
  const PtyExit e = pty_wait_exit(&p.run, WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(p.run.screen.cursor_visible);
}

TEST(TerminalDevice, KeyboardProtocolReplyMakesEscExact) {
  Probe p;
  ASSERT_TRUE(p.ready);
  // The terminal answers the query at start: it speaks the protocol. From
  // then on Esc is its own sequence and needs no pause.
  ASSERT_TRUE(p.sends(std::string("\x1b[?1u") + "a", " 97"));
  ASSERT_TRUE(p.sends("\x1b[27u", " 97 27"));
}

// Runs the probe from a shell in the pty and compares the terminal's modes
// before and after.
std::string modes_around_probe(const std::string& how, int* status) {
  char dir[] = "/tmp/ballot-modes-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "mkdtemp failed";
  const std::string d = dir;
  PtyOptions opt;
  opt.path = "/bin/sh";
  // The inner shell leaves its pid, which the probe takes over by exec.
  opt.args = {"-c", "stty -g > " + d + "/before; sh -c 'echo $$ > " + d + "/pid; exec " CONSOLE_PROBE_EXE
                        "'; echo $? > " + d + "/status; stty -g > " + d + "/after; echo done; sleep 5"};
  PtyRun run;
  if (!pty_start(&run, opt)) return run.error;
  pty_wait_text(&run, "probe ready", WAIT_MS);
  if (how == "q") pty_send(&run, "q");
  if (how == "TERM") {
    std::ifstream pid_file(d + "/pid");
    pid_t pid = 0;
    if (!(pid_file >> pid) || pid <= 0) return "no pid";
    kill(pid, SIGTERM);
  }
  pty_wait_text(&run, "done", WAIT_MS);
  const bool cursor_visible = run.screen.cursor_visible;
  pty_stop(&run);
  auto slurp = [&](const char* f) {
    std::ifstream in(d + "/" + f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  *status = std::atoi(slurp("status").c_str());
  const std::string before = slurp("before"), after = slurp("after");
  std::system(("rm -rf " + d).c_str());
  if (before.empty()) return "no modes read";
  if (before != after) return "modes differ: " + before + " vs " + after;
  return cursor_visible ? "same" : "cursor left hidden";
}

TEST(TerminalDevice, ModesAreRestoredAtTheEndAndOnSigterm) {
  int status = -1;
  EXPECT_EQ(modes_around_probe("q", &status), "same");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(modes_around_probe("TERM", &status), "same");
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(TerminalDevice, StopSignalsEndTheRun) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    Probe p;
    ASSERT_TRUE(p.ready);
    pty_signal(&p.run, sig);
    const PtyExit e = pty_wait_exit(&p.run, WAIT_MS);
    EXPECT_TRUE(e.signaled) << sig;
    EXPECT_EQ(e.signal, sig);
    EXPECT_FALSE(e.killed_at_timeout);
  }
}

TEST(TerminalDevice, TerminalGoneEndsTheRunWithoutSpinning) {
  Probe p;
  ASSERT_TRUE(p.ready);
  pty_hangup(&p.run);
  const PtyExit e = pty_wait_exit(&p.run, WAIT_MS);
  EXPECT_FALSE(e.killed_at_timeout);
}

TEST(TerminalDevice, TooSmallShowsTheSizesThenRepaintsWhenLargeEnough) {
  PtyOptions opt;
  opt.path = CONSOLE_PROBE_EXE;
  opt.cols = 70;
  opt.rows = 20;
  PtyRun run;
  ASSERT_TRUE(pty_start(&run, opt));
  EXPECT_TRUE(pty_wait_text(&run, "this one is 70 x 20.", WAIT_MS)) << pty_dump(&run);
  // Keys typed meanwhile go nowhere.
  pty_send(&run, "abc");
  pty_resize(&run, 100, 30);
  EXPECT_TRUE(pty_wait_text(&run, "probe ready", WAIT_MS)) << pty_dump(&run);
  EXPECT_TRUE(pty_wait_text(&run, "corner", WAIT_MS)) << pty_dump(&run);
  int row = 0, col = 0;
  ASSERT_TRUE(vt_find_text(&run.screen, "corner", &row, &col));
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 69);
  pty_send(&run, "x");
  EXPECT_TRUE(pty_wait_until(&run, [](const VtScreen& s) { return vt_row_text(&s, 2) == "keys: 120"; }, WAIT_MS))
      << pty_dump(&run);
  // Smaller again in the middle of things, then back: all of it returns.
  pty_resize(&run, 60, 10);
  EXPECT_TRUE(pty_wait_text(&run, "this one is 60 x 10.", WAIT_MS)) << pty_dump(&run);
  pty_resize(&run, 80, 25);
  EXPECT_TRUE(pty_wait_text(&run, "keys: 120", WAIT_MS)) << pty_dump(&run);
  pty_stop(&run);
}

TEST(TerminalDevice, WithoutATerminalOneLineOnStderrAndFailure) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err[1], 2);
    execl(CONSOLE_PROBE_EXE, CONSOLE_PROBE_EXE, nullptr);
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("terminal"), std::string::npos) << text;
}

}  // namespace
