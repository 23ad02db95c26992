// The real terminal device, through a pseudo-terminal with libvterm on the
// other side: keys in raw mode, the screen, resizes, every way out.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal_environment.h"
#include "tests/support/pty_harness.h"

namespace {

constexpr int WAIT_MS = 30000;  // generous: met waits return at once, CI runs every test together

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
    return pty_wait_until(
        &run, [&](const VtScreen& s) { return vt_row_text(&s, 2) == "keys:" + expected; }, WAIT_MS);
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
  for (const auto& c : cases)
    ASSERT_TRUE(p.sends(c.bytes, c.codes)) << c.what << "\n" << pty_dump(&p.run);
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

// How the probe left its terminal, run from a shell in the pty that notes
// the modes before and after and the probe's status as the shell saw it.
struct ProbeEnd {
  std::string modes;  // "same", or what differed
  int status = -1;    // $? in the shell: 128 + n after signal n
  bool cursor_visible = false;
  bool pen_default = false;
  bool autowrap = false;
  bool text_after_in_ascii = false;  // the shell's "done" reads as letters, not lines
};

// how: "q" types q, "!" makes the probe fault ("#" with the line-drawing
// set on), a number sends that signal.
ProbeEnd end_probe(const std::string& how, std::vector<std::string> env = {}) {
  ProbeEnd end;
  char dir[] = "/tmp/ballot-modes-XXXXXX";
  if (mkdtemp(dir) == nullptr) return end;
  const std::string d = dir;
  PtyOptions opt;
  opt.path = "/bin/sh";
  opt.env = std::move(env);
  // The inner shell leaves its pid, which the probe takes over by exec; a
  // crash leaves no core behind.
  opt.args = {"-c", "ulimit -c 0; stty -g > " + d + "/before; sh -c 'echo $$ > " + d +
                        "/pid; exec " CONSOLE_PROBE_EXE "'; echo $? > " + d +
                        "/status; stty -g > " + d + "/after; echo; echo done; sleep 5"};
  PtyRun run;
  if (!pty_start(&run, opt)) return end;
  pty_wait_text(&run, "probe ready", WAIT_MS);
  if (how == "q" || how == "!" || how == "#") {
    pty_send(&run, how);
  } else {
    std::ifstream pid_file(d + "/pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0) kill(pid, std::atoi(how.c_str()));
  }
  end.text_after_in_ascii = pty_wait_text(&run, "done", WAIT_MS);
  end.cursor_visible = run.screen.cursor_visible;
  end.pen_default = vt_pen_is_default(&run.screen);
  end.autowrap = vt_autowrap_probe(&run.screen);
  pty_stop(&run);
  auto slurp = [&](const char* f) {
    std::ifstream in(d + "/" + f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  end.status = std::atoi(slurp("status").c_str());
  const std::string before = slurp("before"), after = slurp("after");
  std::system(("rm -rf " + d).c_str());
  end.modes = before.empty()    ? "no modes read"
              : before == after ? "same"
                                : "modes differ: " + before + " vs " + after;
  return end;
}

void expect_restored(const ProbeEnd& end, int status) {
  EXPECT_EQ(end.modes, "same");
  EXPECT_EQ(end.status, status);
  EXPECT_TRUE(end.cursor_visible);
  EXPECT_TRUE(end.pen_default);
  EXPECT_TRUE(end.autowrap);
  EXPECT_TRUE(end.text_after_in_ascii);
}

TEST(TerminalDevice, ModesAreRestoredAtTheEndAndOnSigterm) {
  {
    SCOPED_TRACE("q");
    expect_restored(end_probe("q"), 0);
  }
  {
    SCOPED_TRACE("SIGTERM");
    expect_restored(end_probe(std::to_string(SIGTERM)), 128 + SIGTERM);
  }
}

// Every signal that ends a program unless caught, not only the usual few.
TEST(TerminalDevice, EveryFatalSignalRestoresTheTerminalAndEndsByIt) {
  for (const int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                        SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN + 2, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    expect_restored(end_probe(std::to_string(sig)), 128 + sig);
  }
}

// A crash restores with signal-safe calls only and then dies of its signal,
// so its status (and core) are as before. The sanitizers' own handlers are
// off here: they would report and exit instead.
TEST(TerminalDevice, CrashSignalsRestoreTheTerminalAndStillDieOfTheSignal) {
  const std::vector<std::string> env = {
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(strsignal(sig));
    expect_restored(end_probe(std::to_string(sig), env), 128 + sig);
  }
  SCOPED_TRACE("a real fault");
  expect_restored(end_probe("!", env), 128 + SIGSEGV);
  // Struck in the middle of an update, on a terminal given the line-drawing
  // set: what comes after the run is letters again.
  SCOPED_TRACE("a fault with the line-drawing set on");
  std::vector<std::string> xterm = env;
  xterm.push_back("XTERM_VERSION=XTerm(379)");
  expect_restored(end_probe("#", xterm), 128 + SIGSEGV);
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
  EXPECT_TRUE(pty_wait_until(
      &run, [](const VtScreen& s) { return vt_row_text(&s, 2) == "keys: 120"; }, WAIT_MS))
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
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("terminal"), std::string::npos) << text;
}

}  // namespace

namespace {

constexpr const char* SSH_CONNECTION = "SSH_CONNECTION=192.0.2.7 50022 192.0.2.1 22";

// Esc, then x after a gap, then b: if the gap outlasted the pause, Esc
// ended the run before x came; if not, Esc and x made one Alt+x, which
// gives nothing, and the probe logs b.
TEST(TerminalDevice, LoneEscWaitsForThePauseOfWhereTheVoterIs) {
  const struct {
    const char* what;
    std::vector<std::string> env;
    int gap_ms;
    bool esc;
  } cases[] = {
      {"local, inside the pause", {}, 120, false},
      {"local, past it", {}, 650, true},
      {"over SSH, inside the pause", {SSH_CONNECTION}, 420, false},
      {"SSH_TTY alone says SSH too", {"SSH_TTY=/dev/pts/9"}, 420, false},
      {"over SSH, past it", {SSH_CONNECTION}, 950, true},
      {"a long ESCDELAY: no Esc before it has passed", {"ESCDELAY=2500"}, 1200, false},
      {"a short ESCDELAY: Esc soon after", {"ESCDELAY=15", SSH_CONNECTION}, 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions opt;
    opt.env = c.env;
    Probe p(opt);
    ASSERT_TRUE(p.ready) << pty_dump(&p.run);
    pty_send(&p.run, "\x1b");
    pty_pump(&p.run, c.gap_ms);
    pty_send(&p.run, "x");
    pty_pump(&p.run, 50);
    pty_send(&p.run, "b");
    if (c.esc) {
      const PtyExit e = pty_wait_exit(&p.run, WAIT_MS);
      EXPECT_TRUE(e.exited && e.code == 0) << pty_dump(&p.run);
      // Esc was logged and ended it; x and b came to the shell's terminal.
      EXPECT_EQ(p.keys().substr(0, 8), "keys: 27") << pty_dump(&p.run);
      EXPECT_EQ(p.keys().find(" 98"), std::string::npos) << pty_dump(&p.run);
    } else {
      EXPECT_TRUE(pty_wait_text(&p.run, "keys: 98", WAIT_MS)) << pty_dump(&p.run);
    }
  }
}

// A terminal that can't move its cursor would print the pages as a stream
// of escape sequences: refused with one line before anything is written.
TEST(TerminalDevice, TerminalsWithoutCursorAddressingAreRefused) {
  for (const char* term :
       {"TERM=dumb", "TERM=dumb-emacs-ansi", "TERM=unknown", "TERM=glasstty", "TERM=lpr"}) {
    SCOPED_TRACE(term);
    PtyOptions opt;
    opt.path = CONSOLE_PROBE_EXE;
    opt.env = {term};
    opt.pipe_stderr = true;
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, opt)) << run.error;
    const PtyExit e = pty_wait_exit(&run, WAIT_MS);
    EXPECT_TRUE(e.exited && e.code == 1);
    EXPECT_EQ(run.bytes_received, 0);
    EXPECT_EQ(std::count(run.err_text.begin(), run.err_text.end(), '\n'), 1) << run.err_text;
    EXPECT_NE(run.err_text.find("cursor"), std::string::npos) << run.err_text;
  }
  for (const char* term : {"TERM=vt100", "TERM=linux", "TERM=screen"}) {
    SCOPED_TRACE(term);
    PtyOptions opt;
    opt.env = {term};
    Probe p(opt);
    EXPECT_TRUE(p.ready) << pty_dump(&p.run);
  }
}

// Too few descriptors for the signal pipe, or for the pipe and the one a
// save needs: one line before the screen is touched, not a run that can't
// be stopped cleanly or can't save.
TEST(TerminalDevice, TooFewDescriptorsRefusedAtStart) {
  for (const char* limit : {"4", "5"}) {
    SCOPED_TRACE(std::string("ulimit -n ") + limit);
    PtyOptions opt;
    opt.path = "/bin/sh";
    opt.args = {"-c", std::string("ulimit -n ") + limit + " && exec " CONSOLE_PROBE_EXE};
    opt.pipe_stderr = true;
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, opt)) << run.error;
    const PtyExit e = pty_wait_exit(&run, WAIT_MS);
    EXPECT_TRUE(e.exited && e.code == 1) << pty_dump(&run);
    EXPECT_EQ(run.bytes_received, 0);
    EXPECT_EQ(std::count(run.err_text.begin(), run.err_text.end(), '\n'), 1) << run.err_text;
    EXPECT_NE(run.err_text.find("descriptors"), std::string::npos) << run.err_text;
  }
  PtyOptions opt;
  opt.path = "/bin/sh";
  opt.args = {"-c", "ulimit -n 6 && exec " CONSOLE_PROBE_EXE};
  Probe p(opt);
  EXPECT_TRUE(p.ready) << pty_dump(&p.run);
}

}  // namespace

namespace {

// The pause a run gets by where the voter is; a door run (a caller on a
// board's link) the longest, whatever else the environment says.
TEST(TerminalEnvironment, EscDelayByWhereTheVoterIs) {
  const struct {
    const char* ssh_connection;
    const char* escdelay;
    bool door_run;
    int ms;
  } cases[] = {
      {nullptr, nullptr, false, ESCDELAY_LOCAL_MS},
      {"192.0.2.7 5 192.0.2.1 22", nullptr, false, ESCDELAY_SSH_MS},
      {nullptr, nullptr, true, ESCDELAY_DOOR_MS},
      {"192.0.2.7 5 192.0.2.1 22", nullptr, true, ESCDELAY_DOOR_MS},
      {nullptr, "40", true, 40},
      {nullptr, "not a number", false, ESCDELAY_LOCAL_MS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.door_run ? "door " : "") + (c.ssh_connection ? "ssh " : "") +
                 (c.escdelay ? c.escdelay : ""));
    unsetenv("SSH_TTY");
    c.ssh_connection ? setenv("SSH_CONNECTION", c.ssh_connection, 1) : unsetenv("SSH_CONNECTION");
    c.escdelay ? setenv("ESCDELAY", c.escdelay, 1) : unsetenv("ESCDELAY");
    EXPECT_EQ(read_terminal_environment(c.door_run).escdelay_ms, c.ms);
  }
  unsetenv("SSH_CONNECTION");
  unsetenv("ESCDELAY");
}

}  // namespace

namespace {

// A step of the start-up that fails undoes the steps before it: the
// signals' actions are as they were and the signal pipe is closed, and the
// terminal was never touched.
TEST(TerminalDevice, AFailedStartUpUndoesItsEarlierSteps) {
  const struct {
    const char* what;
    std::string shell;
    const char* line;
  } cases[] = {
      {"raw mode refused", "FAIL_RAW_MODE=1 exec " FAILING_START_PROBE_EXE, "modes"},
      {"no spare descriptor", "ulimit -n 5 && exec " FAILING_START_PROBE_EXE, "descriptors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions opt;
    opt.path = "/bin/sh";
    opt.args = {"-c", c.shell};
    opt.pipe_stderr = true;
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, opt)) << run.error;
    const PtyExit e = pty_wait_exit(&run, WAIT_MS);
    EXPECT_TRUE(e.exited && e.code == 1) << pty_dump(&run);
    EXPECT_EQ(vt_row_text(&run.screen, 0), "start-up undone") << pty_dump(&run);
    EXPECT_EQ(run.bytes_received, static_cast<long long>(std::strlen("start-up undone\r\n")));
    EXPECT_EQ(std::count(run.err_text.begin(), run.err_text.end(), '\n'), 1) << run.err_text;
    EXPECT_NE(run.err_text.find(c.line), std::string::npos) << run.err_text;
  }
}

}  // namespace
