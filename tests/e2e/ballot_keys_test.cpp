// ballot-keys: N keys, all different, in the unambiguous alphabet; the
// sheet to hand out and the digests for the server; its usage errors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "keys/vote_key.h"
#include "tests/support/run_program.h"
#include "tests/support/spool_box.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BallotKeys, MakesNDifferentKeysTheirSheetAndTheirDigests) {
  TempDir dir;
  const ProgramRun r = run_program({BALLOT_KEYS_EXE, "make", "500", "--sheet",
                                    dir.file("sheet.txt"), "--hashes", dir.file("hashes.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> keys = output_lines(r.out);
  ASSERT_EQ(keys.size(), 500u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 500u);
  std::set<char> used;
  for (const std::string& k : keys) {
    char normal[VOTE_KEY_SIZE];
    ASSERT_TRUE(vote_key_normalise(k.data(), k.size(), normal)) << k;
    EXPECT_EQ(k, normal);
    for (char c : k) used.insert(c);
  }
  // 4000 letters from 31: every one of them turns up.
  EXPECT_EQ(used.size(), VOTE_KEY_ALPHABET_SIZE + 1) << "and the hyphen";

  const std::vector<std::string> hashes = output_lines(dir.read("hashes.txt"));
  ASSERT_EQ(hashes.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(hashes[i], sha256_text(keys[i]));

  // Every key on the sheet, each on a card of its own, in 80 columns.
  const std::string sheet = dir.read("sheet.txt");
  for (const std::string& k : keys)
    EXPECT_NE(sheet.find("|       " + k + "       |"), std::string::npos) << k;
  for (const std::string& line : output_lines(sheet)) EXPECT_LE(line.size(), 80u) << line;

  // An earlier batch of keys is never written over.
  const ProgramRun again =
      run_program({BALLOT_KEYS_EXE, "make", "1", "--sheet", dir.file("sheet.txt")});
  EXPECT_EQ(again.status, EXIT_OUTPUT_ERROR);
  EXPECT_EQ(dir.read("sheet.txt"), sheet);
}

TEST(BallotKeys, ACommandLineItCannotTakeIsOneLineAndTheUsageStatus) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "the one command is make N"},
      {{"count", "3"}, "the one command is make N"},
      {{"make"}, "make needs the number of keys"},
      {{"make", "0"}, "N must be one whole number from 1 to 1000000"},
      {{"make", "3x"}, "N must be one whole number from 1 to 1000000"},
      {{"make", "3", "4"}, "N must be one whole number from 1 to 1000000"},
      {{"make", "3", "--sheet"}, "option '--sheet' needs a value (FILE)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {BALLOT_KEYS_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramRun r = run_program(argv);
    EXPECT_EQ(r.status, EXIT_USAGE_ERROR) << c.error;
    EXPECT_EQ(r.err, std::string("ballot-keys: ") + c.error + "; try 'ballot-keys --help'\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
