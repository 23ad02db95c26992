// The command line and the settings file, checked before the terminal is
// touched: each fault ends the run with one line on standard error, its
// status, and not a byte to the terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

struct Outcome {
  PtyExit exit;
  std::string err;
  long long terminal_bytes;
};

Outcome run_ballot(const TempDir& dir, std::vector<std::string> args,
                   const std::string& settings_path) {
  PtyRun run;
  EXPECT_TRUE(pty_start(&run, ballot_options(dir, TEST_SETTINGS, std::move(args),
                                             {"BALLOT_UPLOAD=" + settings_path})))
      << run.error;
  // A settings file that blocked the start would show here as a timeout.
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  Outcome o{e, run.err_text, run.bytes_received};
  pty_stop(&run);
  return o;
}

TEST(CommandLine, AFaultyCommandLineIsOneLineAndTheUsageStatus) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--ballot=box"}, "ballot: unknown option '--ballot'; try 'ballot --help'\n"},
      {{"--ballots"}, "ballot: option '--ballots' needs a value (DIR); try 'ballot --help'\n"},
      {{"extra"}, "ballot: unexpected argument 'extra'; try 'ballot --help'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = run_ballot(dir, c.args, dir.file("upload.conf"));
    EXPECT_TRUE(o.exit.exited);
    EXPECT_EQ(o.exit.code, 64);
    EXPECT_EQ(o.err, c.line);
    EXPECT_EQ(o.terminal_bytes, 0);
  }
}

TEST(CommandLine, OnlyARegularFileIsTakenAsTheSettings) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.conf").c_str(), 0600), 0);
  const std::string not_regular = ": the upload settings must be a regular file\n";
  const struct {
    std::string path;
    std::string line;
    int status;  // a settings error, or a named file that can't be read
  } cases[] = {
      {dir.file("fifo.conf"), "ballot: " + dir.file("fifo.conf") + not_regular, 78},
      {"/dev/stdin", "ballot: /dev/stdin" + not_regular, 78},
      {"/dev/tty", "ballot: /dev/tty" + not_regular, 78},
      {dir.path, "ballot: " + dir.path + not_regular, 78},
      {dir.file("absent.conf"),
       "ballot: " + dir.file("absent.conf") +
           ": cannot read the upload settings: No such file or directory\n",
       66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome o = run_ballot(dir, {}, c.path);
    EXPECT_TRUE(o.exit.exited) << "the run did not end by itself";
    EXPECT_EQ(o.exit.code, c.status);
    EXPECT_EQ(o.err, c.line);
    EXPECT_EQ(o.terminal_bytes, 0);
  }
}

// A run with no terminal at all: standard input from /dev/null, the output
// and errors kept, as a script or a package's test would call it.
struct PlainRun {
  int status;
  std::string out, err;
};

PlainRun run_without_terminal(const TempDir& dir, const std::string& args,
                              const std::string& env = "") {
  const std::string command = "cd '" + dir.path + "' && env -u BALLOT_UPLOAD " + env + " " +
                              ballot_exe() + " " + args + " </dev/null >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.txt"), dir.read("err.txt")};
}

TEST(CommandLine, HelpAndVersionNeedNoTerminalAndNoSettings) {
  TempDir dir;
  dir.write("bad.conf", "nonsense\n");
  const PlainRun version =
      run_without_terminal(dir, "--version", "BALLOT_UPLOAD=" + dir.file("bad.conf"));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1),
            std::string("ballot ") + BALLOT_VERSION_EXPECTED + "\n");
  EXPECT_EQ(version.err, "");

  const PlainRun help =
      run_without_terminal(dir, "--help", "BALLOT_UPLOAD=" + dir.file("bad.conf"));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* word :
       {"--ballots DIR", "--door FILE", "--settings FILE", "--help", "--version", "BALLOT_UPLOAD",
        "BALLOT_CP437", "COLORTERM", "NO_COLOR", "ESCDELAY", "TERM", "BALLOT_REMOTE"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // A few lines, as --help is: every line fits a terminal.
  std::size_t start = 0, longest = 0;
  for (std::size_t nl; (nl = help.out.find('\n', start)) != std::string::npos; start = nl + 1)
    longest = std::max(longest, nl - start);
  EXPECT_LE(longest, 80u);
}

TEST(CommandLine, SettingsComeFromTheFirstPlaceThatHasThem) {
  TempDir dir;
  dir.write("good.conf", TEST_SETTINGS);
  dir.write("named.conf", "nonsense\n");
  ASSERT_EQ(std::system(("mkdir -p '" + dir.file("xdg/ballot") + "'").c_str()), 0);
  dir.write("xdg/ballot/upload.conf", "also nonsense\n");
  const struct {
    const char* what;
    std::string args, env, error_file;
  } cases[] = {
      {"--settings over BALLOT_UPLOAD", "--settings named.conf", "BALLOT_UPLOAD=good.conf",
       "named.conf"},
      {"--settings=FILE", "--settings=named.conf", "BALLOT_UPLOAD=good.conf", "named.conf"},
      {"the user's file when nothing is named", "", "XDG_CONFIG_HOME=" + dir.file("xdg"),
       dir.file("xdg/ballot/upload.conf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PlainRun r = run_without_terminal(dir, c.args, c.env);
    EXPECT_EQ(r.status, 78);
    EXPECT_EQ(r.err.rfind("ballot: " + c.error_file + ":1: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Good settings and no terminal: the terminal's own refusal.
  const PlainRun no_terminal = run_without_terminal(dir, "--settings good.conf");
  EXPECT_EQ(no_terminal.status, 1);
}

}  // namespace
