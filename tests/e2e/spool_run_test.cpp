// Whole runs into a spool: the ballot and its receipt, the closing notice,
// and the cap on voters at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "tests/e2e/ballot_e2e.h"
#include "tests/support/spool_box.h"

namespace {

// Each case drives a whole run through a pseudo-terminal, then checks three results against each
// other: the files left in the spool, the receipt's values and the closing notice on the screen.
// The ballot's name found in the spool and the SHA-256 worked out here are what the receipt and
// the notice are held to.
TEST(SpoolRun, ABallotIntoTheSpoolIsReceivedWithItsReceiptCode) {
  // The settings name the spool and give no upload values; the command
  // line's spool wins over the settings'.
  const struct {
    const char* how;
    std::string settings;
    std::vector<std::string> args;
  } cases[] = {
      {"ballot_dir", "ballot_dir = box\n", {}},
      {"--ballots", "ballot_dir = elsewhere\nmax_voters = 5\n", {"--ballots", "box"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir dir;
    // Only box is created. In the second case the settings name elsewhere, which doesn't exist, so
    // a run that used it would fail instead of leaving its ballot in a place this test doesn't
    // look.
    ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
    PtyRun run;
    ASSERT_TRUE(
        pty_start(&run, ballot_options(dir, c.settings, c.args, {"BALLOT_REMOTE=198.51.100.7"})))
        << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    pty_send(&run, whole_ballot_keys("Zo\xc3\xa9!", "R"));
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0) << run.err_text;

    const SpoolBox box(dir.file("box"));
    // This must be an ASSERT, since the next line dereferences begin(), which an empty map doesn't
    // allow.
    ASSERT_EQ(box.ballots.size(), 1u) << "one ballot in the spool";
    const std::string ballot_name = box.ballots.begin()->first;
    EXPECT_EQ(box.receipts.size(), 1u);
    // The slot file comes with max_voters, not with --ballots. The test on args works only because
    // the one case with arguments is also the one that sets a cap, so a new case has to keep that
    // pairing or change this line.
    EXPECT_EQ(box.others,
              c.args.empty() ? std::set<std::string>{} : std::set<std::string>{".slot.0"});
    // The handle's é is two bytes in UTF-8 but becomes a single underscore, so Zoé! gives
    // Zo_!.DAT. The receipt's handle keeps the original bytes.
    EXPECT_NE(ballot_name.find(".Zo_!.DAT"), std::string::npos)
        << ballot_name;  // the name rule's name
    EXPECT_EQ(box.ballots.at(ballot_name), whole_ballot_file("R"));
    EXPECT_TRUE(box.complete(ballot_name));
    const std::string& receipt = box.receipt_of(ballot_name);
    const std::string sha = sha256_text(whole_ballot_file("R"));
    EXPECT_EQ(receipt_value(receipt, "handle"), "Zo\xc3\xa9!");
    EXPECT_EQ(receipt_value(receipt, "file_name"), "Zo_!.DAT");
    EXPECT_EQ(receipt_value(receipt, "remote"), "198.51.100.7");
    EXPECT_EQ(receipt_value(receipt, "sha256"), sha);
    EXPECT_EQ(receipt.find("ssh_"), std::string::npos) << "not under SSH";

    EXPECT_EQ(vt_row_text(&run.screen, 0), "┌────── ─");
    EXPECT_EQ(vt_row_text(&run.screen, 1), "│ Your ballot was received, under the name");
    EXPECT_EQ(vt_row_text(&run.screen, 2), "│ " + ballot_name + ",");
    // The receipt code is the first 8 hex digits of the ballot file's SHA-256, the same digest the
    // receipt holds in full.
    EXPECT_EQ(vt_row_text(&run.screen, 3),
              ": receipt code " + sha.substr(0, 8) + ". Thank you for voting!");
    EXPECT_FALSE(vt_find_text(&run.screen, "upload"));
    pty_stop(&run);
  }
}

// Both passes bring the run to the same failed save. One then restores the directory and presses
// R, the other only sends spaces, and the exit status and closing notice must tell the two endings
// apart.
TEST(SpoolRun, AFailedSaveCanBeTriedAgainOnceTheSpoolIsBack) {
  for (bool tried_again : {false, true}) {
    SCOPED_TRACE(tried_again ? "tried again" : "given up");
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
    PtyRun run;
    // The spool is there at the start and gone by the save.
    ASSERT_TRUE(pty_start(&run, ballot_options(dir, "ballot_dir = box\n"))) << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    // rmdir removes only an empty directory, so this also needs the run to have put nothing in the
    // spool yet. Setting max_voters here would leave a slot file in it and make this step fail.
    ASSERT_EQ(rmdir(dir.file("box").c_str()), 0);
    const std::string keys = whole_ballot_keys("joe", "F");
    // The last four keys are held back so that none of them answers the failure prompt before the
    // test has seen it. The four spaces sent further down take their place in both passes.
    pty_send(&run, keys.substr(0, keys.size() - 4));
    ASSERT_TRUE(pty_wait_text(&run, "Could not open joe.DAT...", E2E_WAIT_MS)) << pty_dump(&run);
    if (tried_again) {
      // The directory has to be back before R is sent, or the second try would fail like the
      // first.
      ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
      pty_send(&run, "R");
      ASSERT_TRUE(pty_wait_text(&run, "Done", E2E_WAIT_MS)) << pty_dump(&run);
    }
    pty_send(&run, "    ");
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    if (tried_again) {
      EXPECT_EQ(e.code, 0);
      EXPECT_EQ(vt_row_text(&run.screen, 1), "│ Your ballot was received, under the name");
      const SpoolBox box(dir.file("box"));
      ASSERT_EQ(box.ballots.size(), 1u);
      // The retry must save the complete ballot, so the answers given before the failure have to
      // survive it.
      EXPECT_EQ(box.ballots.begin()->second, whole_ballot_file("F"));
      EXPECT_TRUE(box.complete(box.ballots.begin()->first));
    } else {
      // This is the same status as for a spool that is unusable from the start, but here the voter
      // reads the reason on the screen.
      EXPECT_EQ(e.code, 73);
      EXPECT_EQ(vt_row_text(&run.screen, 1),
                "│ No ballot was saved: joe.DAT could not be created,");
      EXPECT_EQ(vt_row_text(&run.screen, 2), "│ No such file or directory.");
      EXPECT_EQ(vt_row_text(&run.screen, 3), ": Run the ballot again to vote.");
    }
    pty_stop(&run);
  }
}

TEST(SpoolRun, ASpoolThatCannotTakeBallotsStopsTheRunBeforeTheScreen) {
  TempDir dir;
  dir.write("file", "not a directory");
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--ballots=absent"},
       "ballot: absent: cannot keep ballots in this directory: No such file or directory\n"},
      {{"--ballots=file"},
       "ballot: file: cannot keep ballots in this directory: Not a directory\n"},
  };
  for (const auto& c : cases) {
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, ballot_options(dir, "", c.args))) << run.error;
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 73);
    EXPECT_EQ(run.err_text, c.line);
    // The message goes to standard error, which is captured apart from the terminal. Zero bytes
    // received shows that the run stopped before it drew or set up anything there.
    EXPECT_EQ(run.bytes_received, 0);
    pty_stop(&run);
  }
}

// A key file that can't be used stops the run before the screen, as any
// bad setting does: no voter is asked for a key nobody can check.
TEST(SpoolRun, AVoteKeyFileThatCannotBeReadStopsTheRunBeforeTheScreen) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
  dir.write("keys.txt", "K7QX-M2PA\nK7QX\n");
  const struct {
    std::string settings;
    std::string line;
  } cases[] = {
      {"ballot_dir = box\nvote_keys = " + dir.file("none.txt") + "\n",
       "ballot: " + dir.file("none.txt") +
           ": cannot read the vote keys: No such file or directory\n"},
      {"ballot_dir = box\nvote_keys = " + dir.file("keys.txt") + "\n",
       "ballot: " + dir.file("keys.txt") + ":2: not a vote key (like K7QX-M2PA) nor its SHA-256\n"},
  };
  for (const auto& c : cases) {
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, ballot_options(dir, c.settings))) << run.error;
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, EXIT_SETTINGS_ERROR);
    EXPECT_EQ(run.err_text, c.line);
    EXPECT_EQ(run.bytes_received, 0);
    pty_stop(&run);
  }
}

// Four runs share one spool and a cap of two: two fill it, the third is turned away, and the
// fourth gets in once the first has finished.
TEST(SpoolRun, ACallerPastTheCapGetsOneLineAndNothingElse) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
  const std::string settings = "ballot_dir = box\nmax_voters = 2\n";
  PtyRun first, second, third;
  ASSERT_TRUE(pty_start(&first, ballot_options(dir, settings, {}))) << first.error;
  // A refused run sends nothing to the terminal, so a visible page proves that this one has its
  // place. Without the wait, the runs could race and the third might not be the one refused.
  ASSERT_TRUE(wait_page(&first, "OPEN"));
  ASSERT_TRUE(pty_start(&second, ballot_options(dir, settings, {}))) << second.error;
  ASSERT_TRUE(wait_page(&second, "OPEN"));
  ASSERT_TRUE(pty_start(&third, ballot_options(dir, settings, {}))) << third.error;
  const PtyExit busy = pty_wait_exit(&third, E2E_WAIT_MS);
  EXPECT_TRUE(busy.exited);
  EXPECT_EQ(busy.code, 75);
  EXPECT_EQ(third.err_text, "ballot: the ballot box is busy, try again in a minute\n");
  EXPECT_EQ(third.bytes_received, 0);

  // When one voter is done, the next caller gets in.
  pty_send(&first, whole_ballot_keys("ann", "A"));
  // The exit must be awaited before the fourth run starts, as the first may hold its place until
  // it ends. The second is still running, so the fourth can only get in through the place the
  // first gave up.
  EXPECT_EQ(pty_wait_exit(&first, E2E_WAIT_MS).code, 0);
  PtyRun fourth;
  ASSERT_TRUE(pty_start(&fourth, ballot_options(dir, settings, {}))) << fourth.error;
  EXPECT_TRUE(wait_page(&fourth, "OPEN"));
  // These two are still waiting at their opening page and would not end by themselves.
  pty_stop(&second);
  pty_stop(&fourth);
}

}  // namespace
