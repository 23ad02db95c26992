// Ballots cast by the real ballot program, through its terminal as voters
// type them, counted by the tally to the table they must give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>

#include "tests/e2e/ballot_e2e.h"
#include "tests/support/run_program.h"

namespace {

// The 50 answers in the order the forms take them: per section the left
// column's five, then the right column's five. Typed as UTF-8.
using Answers = std::array<std::string, 50>;

// Section s (1-5), column 0 left / 1 right, place 0-4.
std::string& answer(Answers& a, int section, int column, int place) {
  return a[static_cast<std::size_t>((section - 1) * 10 + column * 5 + place)];
}

::testing::AssertionResult cast(const TempDir& dir, const std::string& handle,
                                const Answers& answers) {
  PtyRun run;
  if (!start_ballot(&run, dir)) return ::testing::AssertionFailure() << run.error;
  for (const char* p : {"OPEN", "INTRO"}) {
    if (auto r = wait_page(&run, p); !r) return r;
    pty_send(&run, " ");
  }
  if (!pty_wait_text(&run, "Enter your handle", E2E_WAIT_MS))
    return ::testing::AssertionFailure() << "no handle prompt\n" << pty_dump(&run);
  pty_send(&run, handle + "\r");
  for (const char* p : {"TOPICS1", "TOPICS2"}) {
    if (auto r = wait_page(&run, p); !r) return r;
    pty_send(&run, "\r");
  }
  if (auto r = wait_page(&run, "DISCLAIMER"); !r) return r;
  pty_send(&run, " ");
  const char* forms[] = {"_1B", "_2B", "_3B", "_4B", "_5B"};
  for (int s = 1; s <= 5; ++s) {
    const std::string intro = "_" + std::to_string(s) + "A";
    if (auto r = wait_page(&run, intro.c_str()); !r) return r;
    pty_send(&run, " ");
    if (auto r = wait_shows_at(&run, page_cells(forms[s - 1]), 6, 6, forms[s - 1]); !r) return r;
    std::string keys;
    for (int i = 0; i < 10; ++i) keys += answers[static_cast<std::size_t>((s - 1) * 10 + i)] + "\r";
    pty_send(&run, keys);
  }
  if (!pty_wait_text(&run, "Press a key..", E2E_WAIT_MS))
    return ::testing::AssertionFailure() << "no save\n" << pty_dump(&run);
  pty_send(&run, " ");
  for (const char* p : {"MEMLIST", "THANKS", "CLOSE"}) {
    if (auto r = wait_page(&run, p); !r) return r;
    pty_send(&run, " ");
  }
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  if (!e.exited || e.code != 0)
    return ::testing::AssertionFailure() << "the ballot did not end with 0";
  return ::testing::AssertionSuccess();
}

TEST(TallyCount, BallotsCastThroughTheTerminalGiveTheExpectedTable) {
  TempDir dir;
  Answers joe{}, ann{}, zoe{};
  answer(joe, 1, 0, 0) = "Cobalt Jack";
  answer(joe, 1, 0, 1) = "Moth";
  answer(joe, 1, 0, 2) = "Lumen";
  answer(joe, 2, 1, 0) = "Pyx";   // ascii
  answer(joe, 4, 0, 0) = "Moth";  // ANSI place I
  answer(joe, 4, 1, 0) = "Pyx";   // ANSI place VI
  answer(joe, 5, 1, 0) = "Café";  // bots, stored in code page 437
  answer(ann, 1, 0, 0) = "Moth";
  answer(ann, 1, 0, 1) = "cobalt jack";
  answer(ann, 1, 0, 2) = "MOTH";  // Moth again: counts once, at first
  answer(ann, 4, 0, 0) = "Lumen";
  answer(ann, 4, 0, 1) = "Moth";
  answer(ann, 5, 1, 0) = "café";
  answer(zoe, 1, 0, 0) = "Lumen";
  answer(zoe, 3, 0, 0) = "Grumble";  // worst
  answer(zoe, 4, 1, 4) = "Moth";     // ANSI place X
  ASSERT_TRUE(cast(dir, "joe", joe));
  ASSERT_TRUE(cast(dir, "ann", ann));
  ASSERT_TRUE(cast(dir, "Zoë", zoe));
  ASSERT_TRUE(dir.exists("Zo_.DAT"));

  const ProgramRun r = run_program({TALLY_EXE, "--format", "csv", dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "category,rank,name,points,ballots\r\n"
            "vga,1,Cobalt Jack,9,2\r\n"
            "vga,1,Moth,9,2\r\n"
            "vga,3,Lumen,8,2\r\n"
            "ascii,1,Pyx,5,1\r\n"
            "worst,1,Grumble,5,1\r\n"
            "ansi,1,Moth,20,3\r\n"
            "ansi,2,Lumen,10,1\r\n"
            "ansi,3,Pyx,5,1\r\n"
            "bots,1,Café,10,2\r\n");
}

}  // namespace

namespace {

// The spool's own receipts: written by the ballot program in spool mode,
// checked and read by the tally. One voter votes twice; one types no
// handle at all, so the receipt has none.
TEST(TallyCount, BallotsInASpoolCountWithTheirReceiptsAndTheLatestOfAVoterWins) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("box").c_str(), 0755), 0);
  const struct {
    const char* handle;
    const char* tag;
  } voters[] = {{"kim", "A"}, {"kim", "B"}, {"", "C"}};
  for (const auto& v : voters) {
    PtyRun run;
    ASSERT_TRUE(pty_start(&run, ballot_options(dir, "ballot_dir = box\n"))) << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    pty_send(&run, whole_ballot_keys(v.handle, v.tag));
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    ASSERT_TRUE(e.exited && e.code == 0) << run.err_text;
  }

  const ProgramRun r = run_program({TALLY_EXE, "--category", "vga", dir.file("box")});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  // kim's second ballot and the handle-less one; every answer once.
  std::string table = "  rank  name  points  ballots  firsts\n";
  for (int place = 0; place < 5; ++place)
    for (const char* tag : {"B", "C"})
      table += "     " + std::to_string(2 * place + 1) + "  " + tag + "1f" + std::to_string(place) +
               "       " + std::to_string(5 - place) + "        1       " +
               (place == 0 ? "1" : "0") + "\n";
  EXPECT_NE(r.out.find(table), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 files read, 2 ballots counted, 0 not counted, 1 replaced, 0 contested, "
                       "0 identical.\n"),
            std::string::npos)
      << r.out;
  // Both from this host, without an address: one voter re-voting.
  EXPECT_NE(r.out.find(".kim.DAT (handle \"kim\" from this host)\n"), std::string::npos) << r.out;
}

}  // namespace
