// Whole runs on terminals known to repeat and erase characters (xterm
// repeats only ASCII, kitty any glyph): every page and form still shows
// exactly, cell for cell.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ballot_e2e.h"

namespace {

// Casts one whole ballot for each terminal setting listed at the end, comparing every page with
// its expected cells before sending the key that leaves it. The parameter is a complete NAME=value
// string put into the program's environment.
class TerminalProfileRun : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalProfileRun, EveryPageShowsOnATerminalThatRepeatsAndErases) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir, {GetParam()})) << run.error;
  ASSERT_TRUE(wait_page(&run, "OPEN"));
  pty_send(&run, " ");
  ASSERT_TRUE(wait_page(&run, "INTRO"));
  pty_send(&run, " ");
  ASSERT_TRUE(pty_wait_text(&run, "[.........]", E2E_WAIT_MS)) << pty_dump(&run);
  pty_send(&run, "Zoe\r");
  ASSERT_TRUE(wait_page(&run, "TOPICS1"));
  // Down leaves the first topics page here and Enter the second, so both keys are used.
  pty_send(&run, KEY_DOWN);
  ASSERT_TRUE(wait_page(&run, "TOPICS2"));
  pty_send(&run, "\r");
  ASSERT_TRUE(wait_page(&run, "DISCLAIMER"));
  pty_send(&run, " ");
  for (int s = 1; s <= 5; ++s) {
    const std::string intro = "_" + std::to_string(s) + "A", form = "_" + std::to_string(s) + "B";
    ASSERT_TRUE(wait_page(&run, intro.c_str()));
    pty_send(&run, " ");
    // The form is compared while still empty, since typed answers would change its cells.
    ASSERT_TRUE(wait_page(&run, form.c_str()));
    // Enter closes each of the ten fields, and the tenth one leads on to the next section or,
    // after section 5, to the save.
    for (int f = 0; f < 10; ++f) pty_send(&run, "Alias " + std::to_string(f) + "\r");
  }
  ASSERT_TRUE(pty_wait_text(&run, "Press a key..", E2E_WAIT_MS)) << pty_dump(&run);
  pty_send(&run, " ");
  for (const char* name : {"MEMLIST", "THANKS", "CLOSE"}) {
    ASSERT_TRUE(wait_page(&run, name));
    pty_send(&run, " ");
  }
  ASSERT_TRUE(pty_wait_text(&run, "Now upload ", E2E_WAIT_MS)) << pty_dump(&run);
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(dir.exists("Zoe.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalProfileRun,
                         ::testing::Values("XTERM_VERSION=XTerm(379)", "TERM=xterm-kitty"));

}  // namespace
