// The command line and the settings file, checked before the terminal is
// touched: each fault ends the run with one line on standard error, its
// status, and not a byte to the terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

struct Outcome {
  PtyExit exit;
  std::string err;
  long long terminal_bytes;
};

Outcome run_ballot(const TempDir& dir, std::vector<std::string> args, const std::string& settings_path) {
  PtyRun run;
  EXPECT_TRUE(pty_start(&run, ballot_options(dir, TEST_SETTINGS, std::move(args), {"BALLOT_UPLOAD=" + settings_path})))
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
  } cases[] = {
      {dir.file("fifo.conf"), "ballot: " + dir.file("fifo.conf") + not_regular},
      {"/dev/stdin", "ballot: /dev/stdin" + not_regular},
      {"/dev/tty", "ballot: /dev/tty" + not_regular},
      {dir.path, "ballot: " + dir.path + not_regular},
      {dir.file("absent.conf"),
       "ballot: " + dir.file("absent.conf") + ": cannot read the upload settings: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome o = run_ballot(dir, {}, c.path);
    EXPECT_TRUE(o.exit.exited) << "the run did not end by itself";
    EXPECT_EQ(o.exit.code, 2);
    EXPECT_EQ(o.err, c.line);
    EXPECT_EQ(o.terminal_bytes, 0);
  }
}

}  // namespace
