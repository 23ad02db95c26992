/*
 * Runs parse_options over a table of command lines and checks either the ballot directory it
 * yields or the exact error text. parse builds an argv from plain strings and returns a Parsed, of
 * which the test compares only the half that applies to the outcome.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  bool ok;
  std::string ballots;  // "(none)" when not given
  std::string error;
};

// argv points into the strings of args, so the program name goes in first and args must not change
// size afterwards. The closing null is not counted in argc: {"--ballots", "a"} gives argc 3 and
// four pointers.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ballot");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Options o;
  char error[OPTIONS_ERROR_MAX] = "";
  const bool ok = parse_options(static_cast<int>(args.size()), argv.data(), &o, error);
  // A null ballots means the option was absent, and a std::string cannot be built from null.
  return {ok, o.ballots == nullptr ? "(none)" : o.ballots, error};
}

TEST(Options, EveryFormOfTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    Parsed want;
  } cases[] = {
      {{}, {true, "(none)", ""}},
      {{"--ballots", "/srv/box"}, {true, "/srv/box", ""}},
      {{"--ballots=/srv/box"}, {true, "/srv/box", ""}},
      {{"--ballots=a=b"}, {true, "a=b", ""}},   // only the first = splits
      {{"--ballots", "--"}, {true, "--", ""}},  // a separate value is taken as it stands
      {{"--ballots", "a", "--ballots=b"}, {true, "b", ""}},  // the last one holds
      {{"--"}, {true, "(none)", ""}},
      {{"--ballots", "a", "--"}, {true, "a", ""}},
      {{"--ballots"}, {false, "", "option '--ballots' needs a value (DIR)"}},
      {{"--ballots="}, {false, "", "option '--ballots' needs a value (DIR)"}},
      {{"--ballot", "x"}, {false, "", "unknown option '--ballot'"}},  // no abbreviations
      {{"--ballotsx=y"}, {false, "", "unknown option '--ballotsx'"}},
      {{"--nope=secret"}, {false, "", "unknown option '--nope'"}},  // the value is not repeated
      {{"-b"}, {false, "", "unknown option '-b'"}},
      {{"--\x1b[2J"}, {false, "", "unknown option '--\\x1B[2J'"}},
      {{"box"}, {false, "", "unexpected argument 'box'"}},
      {{"-"}, {false, "", "unexpected argument '-'"}},
      {{"--", "--ballots=x"}, {false, "", "unexpected argument '--ballots=x'"}},
  };
  for (const auto& c : cases) {
    // The brackets show where each argument ends, so "[--ballots] [a]" and "[--ballots=a]" stay
    // distinct in a failure.
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    const Parsed got = parse(c.args);
    EXPECT_EQ(got.ok, c.want.ok);
    if (c.want.ok) {
      EXPECT_EQ(got.ballots, c.want.ballots);
    } else {
      EXPECT_EQ(got.error, c.want.error);
    }
  }
}

}  // namespace
