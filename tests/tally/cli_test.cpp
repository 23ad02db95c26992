// The command line end to end: what each outcome prints and its status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exit_status.h"
#include "tests/support/run_program.h"
#include "tests/tally/tally_fixture.h"

namespace {

// Runs the built program with args after its own path. cwd matters only where a test passes a
// relative path.
ProgramRun tally(const std::vector<std::string>& args, const char* cwd = nullptr) {
  std::vector<std::string> argv = {TALLY_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, cwd);
}

TEST(Cli, HelpAndVersionNeedNoTerminalAndNoBallots) {
  const ProgramRun v = tally({"--version"});
  EXPECT_EQ(v.status, 0);
  // Only the first line is compared; the + 1 keeps its newline in the comparison.
  EXPECT_EQ(v.out.substr(0, v.out.find('\n') + 1),
            std::string("ballot-tally ") + TALLY_VERSION_EXPECTED + "\n");
  EXPECT_EQ(v.err, "");
  const ProgramRun h = tally({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("Usage: ballot-tally [OPTION]... PATH...\n", 0), 0u);
  for (const char* option :
       {"--recursive", "--points", "--aliases", "--suggest", "--format", "--category",
        "--drop-identical", "--contested", "--keys", "--top", "--help", "--version"})
    EXPECT_NE(h.out.find(option), std::string::npos) << option;
  // In 80 columns, as a terminal shows it.
  for (std::size_t at = 0, end; at < h.out.size(); at = end + 1) {
    // The newline is not part of the length, so 79 characters pass and 80 fail.
    end = h.out.find('\n', at);
    EXPECT_LT(end - at, 80u) << h.out.substr(at, end - at);
  }
}

// Except for the first case, which gives no path, each command line includes a folder with one
// good ballot, so that the option is the only thing wrong. The message must be a single line on
// stderr with nothing on stdout, where a script would expect results.
TEST(Cli, UsageAndSettingsErrorsAreOneLineAndTheirStatus) {
  TempDir dir;
  put_ballot(dir, "a.DAT", {{cat("vga"), 0, "Moth"}});
  // Three numbers where top5 needs five. The file also serves as a bad --keys file, since its
  // first line is neither a key nor a hash.
  dir.write("points", "top5 = 5 4 3\n");
  dir.write("aliases", "Moth = moth.\n\nLumen = Moth\n");
  const std::string usage = "; try 'ballot-tally --help'";
  const struct {
    std::vector<std::string> args;
    std::string error;
    int status;  // the family's: 64 usage, 66 unreadable, 78 a bad file
  } cases[] = {
      {{}, "no ballot files or folders given" + usage, 64},
      {{"--nonsense", dir.path}, "unknown option '--nonsense'" + usage, 64},
      {{"-x", dir.path}, "unknown option '-x'" + usage, 64},
      {{dir.path, "--points"}, "option '--points' needs a value (FILE)" + usage, 64},
      {{"--suggest=yes", dir.path}, "option '--suggest' takes no value" + usage, 64},
      {{"--format", "xml", dir.path},
       "unknown format \"xml\" (text, csv, tsv, json, ans, html or wuhu)" + usage,
       64},
      {{"--category", "asc", dir.path},
       "unknown category \"asc\" (vga, rip, lit, ascii, worst, best, ansi, alltime, bots)" + usage,
       64},
      {{"--format", "tsv", dir.path},
       "--format tsv needs --category NAME (vga, rip, lit, ascii, worst, best, ansi, alltime, "
       "bots)" +
           usage,
       64},
      {{"--format", "wuhu", dir.path},
       "--format wuhu needs --category NAME (vga, rip, lit, ascii, worst, best, ansi, alltime, "
       "bots)" +
           usage,
       64},
      {{"--contested", "all", dir.path},
       "unknown --contested \"all\" (latest, earliest or none)" + usage,
       64},
      {{"--top", "ten", dir.path}, "--top needs a whole number from 0 (all) to 100000" + usage, 64},
      {{"--keys", dir.file("points"), dir.path},
       dir.file("points") + ":1: not a vote key (like K7QX-M2PA) nor its SHA-256",
       78},
      {{"--points", dir.file("points"), dir.path},
       dir.file("points") + ":1: top5 needs 5 whole numbers from 0 to 1000000, one per place",
       78},
      {{"--aliases=" + dir.file("aliases"), dir.path},
       dir.file("aliases") + ":3: \"Moth\" is itself a canonical name",
       78},
      {{"--points", dir.file("none"), dir.path},
       dir.file("none") + ": cannot be opened: No such file or directory",
       66},
      {{"--aliases", dir.path, dir.path}, dir.path + ": not a regular file", 66},
  };
  for (const auto& c : cases) {
    const ProgramRun r = tally(c.args);
    EXPECT_EQ(r.status, c.status) << c.error;
    EXPECT_EQ(r.err, "ballot-tally: " + c.error + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, StatusZeroWhenEveryFileCountedOneWhenSomeWereNot) {
  TempDir dir;
  put_ballot(dir, "a.DAT", {{cat("vga"), 0, "Moth"}});
  // A name that starts with a dash would be read as an option, hence the "--" below and the
  // relative path, run from inside dir.
  put_ballot(dir, "-b.DAT", {{cat("vga"), 0, "Lumen"}});
  const ProgramRun ok =
      tally({"--format=csv", "--", dir.file("a.DAT"), "-b.DAT"}, dir.path.c_str());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  // Each name has one first place, worth 5 points, so both have rank 1; Lumen is listed before
  // Moth although Moth's file is given first.
  EXPECT_EQ(ok.out, "category,rank,name,points,ballots\r\nvga,1,Lumen,5,1\r\nvga,1,Moth,5,1\r\n");

  // Four bytes cannot be a ballot, and the offset in the report is where the file ran out, byte 4.
  // The other two files still count, so the report is printed in spite of the status 1.
  dir.write("c.DAT", "junk");
  const ProgramRun some = tally({dir.path});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err,
            "ballot-tally: 1 of 3 files not counted; the text and JSON reports say why\n");
  EXPECT_NE(some.out.find("Not counted (1)\n  " + dir.file("c.DAT") +
                          ": byte 4: too short: 4 bytes, a ballot is 4054\n"),
            std::string::npos)
      << some.out;
  // Results that never reached the disk are no count at all.
  const ProgramRun full =
      run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", TALLY_EXE, dir.path});
  // The shell's exec makes the program's own status the one seen here, and each write to /dev/full
  // fails with ENOSPC. The 74 takes the place of the 1 that the junk file would give.
  EXPECT_EQ(full.status, 74);
  EXPECT_EQ(full.err, "ballot-tally: write error: No space left on device\n");
}

// A mistyped path, or folders with no ballot in them, is the command's
// fault, not an empty poll: one line and the usage status.
TEST(Cli, AMissingPathOrNoBallotsAtAllIsAUsageError) {
  TempDir dir;
  mkdir(dir.file("empty").c_str(), 0755);
  mkdir(dir.file("deep").c_str(), 0755);
  mkdir(dir.file("deep/sub").c_str(), 0755);
  put_ballot(dir, "deep/sub/a.DAT", {{cat("vga"), 0, "Moth"}});
  put_ballot(dir, "a.DAT", {{cat("vga"), 0, "Moth"}});
  // In the first case a good ballot stands beside the missing path, and it is an error all the
  // same. The other two differ in the number of paths: a single one is named in the message,
  // several are not.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{dir.file("a.DAT"), dir.file("gone.DAT")},
       dir.file("gone.DAT") + ": No such file or directory"},
      {{dir.file("empty")},
       "no ballot files (*.DAT) in " + dir.file("empty") + "; -r reads subfolders too"},
      {{dir.file("empty"), dir.file("deep")},
       "no ballot files (*.DAT) in the paths given; -r reads subfolders too"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = tally(c.args);
    EXPECT_EQ(r.status, EXIT_USAGE_ERROR) << c.error;
    EXPECT_EQ(r.err, "ballot-tally: " + c.error + "; try 'ballot-tally --help'\n");
    EXPECT_EQ(r.out, "");
  }
  // With subfolders read, deep/sub/a.DAT is found, and one ballot is enough: the empty folder is
  // no longer an error.
  EXPECT_EQ(tally({"-r", dir.file("empty"), dir.file("deep")}).status, 0);
}

TEST(Cli, TheTextReportShowsTablesRuleAndWhatHappenedToEachFile) {
  TempDir dir;
  // Names and times set up what the report must show. old/a.DAT (500) has the same file name as
  // a.DAT (1000), so it is the same voter's earlier ballot and is replaced. b.DAT has the same
  // votes as a.DAT, so it is listed as identical but still counted.
  put_ballot(dir, "a.DAT", {{cat("vga"), 0, "Moth"}, {cat("vga"), 1, "cobalt jak"}}, 1000);
  put_ballot(dir, "b.DAT", {{cat("vga"), 0, "Moth"}, {cat("vga"), 1, "cobalt jak"}}, 2000);
  mkdir(dir.file("old").c_str(), 0755);
  put_ballot(dir, "old/a.DAT", {{cat("vga"), 0, "Lumen"}}, 500);
  dir.write("aliases", "Cobalt Jack = Cobalt Jak\n");
  const ProgramRun r =
      tally({"--category", "vga", "--aliases", dir.file("aliases"), dir.path, dir.file("old")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Moth is first on both counted ballots, 5 + 5 = 10 points, and cobalt jak second on both, 4 + 4
  // = 8, shown under its canonical name. Lumen is not in the table because its one ballot was
  // replaced. Of the 3 files read, 2 are counted and 1 is replaced; the identical one is among the
  // counted.
  EXPECT_EQ(
      r.out,
      "vga: top five, points per place 5 4 3 2 1\n"
      "  rank  name         points  ballots  firsts\n"
      "     1  Moth             10        2       2\n"
      "     2  Cobalt Jack       8        2       0\n"
      "\n"
      "Ranked by points, then by the number of first places, then of second places, and so on; "
      "names still equal share the rank.\n"
      "\n"
      "3 files read, 2 ballots counted, 0 not counted, 1 replaced, 0 contested, 1 identical.\n"
      "\n"
      "Merges applied (1)\n"
      "  vga: \"cobalt jak\" counted as \"Cobalt Jack\" (2 ballots)\n"
      "\n"
      "Replaced ballots (1)\n"
      "  " +
          dir.file("old/a.DAT") + ": replaced by " + dir.file("a.DAT") +
          " (file a.DAT)\n"
          "\n"
          "Identical ballots (1)\n"
          "  " +
          dir.file("b.DAT") + ": the same bytes as " + dir.file("a.DAT") +
          " (counted)\n"
          "\n");
}

}  // namespace
