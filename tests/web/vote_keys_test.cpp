// Vote keys end to end in a browser's way: ballot-keys makes them, the
// ballot behind web/serve asks for one before the handle, and the tally
// counts one ballot per key and refuses keys not handed out.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "tests/support/run_program.h"
#include "tests/support/serve_run.h"
#include "tests/support/spool_box.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_upload_settings.h"

namespace {

constexpr int WAIT_MS = 10000;
constexpr char KEY_PROMPT[] = "Enter your vote key:";

// From the title page through the key, the handle and every field; the
// voter's answers are the tag in every first field.
std::string keyed_ballot(const std::string& key, const std::string& handle,
                         const std::string& tag) {
  std::string k = "x " + key + "\r" + handle + "\r\r\r ";
  for (int s = 0; s < 5; ++s) k += " " + tag + "\r" + std::string(9, '\r');
  return k + "    ";
}

TEST(VoteKeys, ThroughTheBridgeOneBallotPerKeyAndOnlyKeysHandedOut) {
  TempDir keys_dir;
  const ProgramRun made = run_program({BALLOT_KEYS_EXE, "make", "2"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<std::string> keys = output_lines(made.out);
  ASSERT_EQ(keys.size(), 2u);
  keys_dir.write("keys.txt", made.out);
  keys_dir.write("second.txt", keys[1] + "\n");

  ServeRun serve;
  ASSERT_TRUE(
      serve_start(&serve, SERVE_EXE, "",
                  std::string(TEST_SETTINGS) + "vote_keys = " + keys_dir.file("keys.txt") + "\n"))
      << serve.log;

  // Three wrong keys: told, and the run ends without a ballot.
  {
    WebVoter v;
    ASSERT_TRUE(voter_connect(&v, &serve)) << v.ws.status;
    ASSERT_TRUE(voter_wait_text(&v, "Press any key", WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, "x ");
    ASSERT_TRUE(voter_wait_text(&v, KEY_PROMPT, WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, "AAAA-AAAA\r");
    ASSERT_TRUE(voter_wait_text(&v, "two tries left", WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, "2222-2222\r");
    ASSERT_TRUE(voter_wait_text(&v, "one try left", WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, "not a key\r");
    ASSERT_TRUE(voter_wait_text(&v, "ask the organiser", WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, " ");
    ASSERT_TRUE(voter_wait_closed(&v, WAIT_MS));
    EXPECT_TRUE(serve_wait_log(&serve, "outcome=refused (vote key)", WAIT_MS)) << serve.log;
    EXPECT_TRUE(SpoolBox(serve.dir).ballots.empty());
  }

  // The first key twice (its voter re-voting, in lower case), the second
  // once; the first try of the second voter is wrong.
  const struct {
    std::string typed;
    std::string handle, tag;
  } casts[] = {
      {keys[0], "joe", "first"}, {"bad\r" + keys[1], "ann", "ann"}, {keys[0], "joe", "again"}};
  for (const auto& c : casts) {
    std::string typed = c.typed;
    if (&c == &casts[2])
      for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    WebVoter v;
    ASSERT_TRUE(voter_connect(&v, &serve)) << v.ws.status;
    ASSERT_TRUE(voter_wait_text(&v, "Press any key", WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, keyed_ballot(typed, c.handle, c.tag));
    ASSERT_TRUE(voter_wait_text(&v, "Your ballot was received", WAIT_MS)) << vt_dump(&v.screen);
    ASSERT_TRUE(voter_wait_closed(&v, WAIT_MS));
  }

  // The receipts hold the keys' hashes, never the keys.
  const SpoolBox box(serve.dir);
  ASSERT_EQ(box.ballots.size(), 3u);
  for (const auto& [name, receipt] : box.receipts) {
    EXPECT_EQ(receipt_value(receipt, "vote_key").size(), 64u) << receipt;
    for (const std::string& k : keys) EXPECT_EQ(receipt.find(k), std::string::npos) << receipt;
  }

  const ProgramRun counted =
      run_program({TALLY_EXE, "--keys", keys_dir.file("keys.txt"), "--category", "vga", serve.dir});
  EXPECT_EQ(counted.status, 0) << counted.err;
  EXPECT_NE(counted.out.find("3 files read, 2 ballots counted, 0 not counted, 1 replaced"),
            std::string::npos)
      << counted.out;
  EXPECT_NE(counted.out.find("again"), std::string::npos) << counted.out;
  EXPECT_EQ(counted.out.find("  first "), std::string::npos) << counted.out;  // replaced

  // A key file without the first key: its ballots are refused.
  const ProgramRun second = run_program(
      {TALLY_EXE, "--keys", keys_dir.file("second.txt"), "--format", "json", serve.dir});
  EXPECT_EQ(second.status, 1);
  std::size_t refused = 0;
  for (std::size_t at = 0;
       (at = second.out.find("its vote key is not in the key file", at)) != std::string::npos; ++at)
    ++refused;
  EXPECT_EQ(refused, 2u) << second.out;
}

}  // namespace
