// NO_COLOR: the ballot runs as on a PC with a monochrome adapter, and the
// terminal shows no colour at all, yet every page, prompt and field.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ballot_e2e.h"

namespace {

// Whether no cell of the terminal has a colour of its own.
bool colourless(const VtScreen& s, std::string* why) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const VtCell c = vt_cell(&s, row, col);
      if (!c.fg.is_default || !c.bg.is_default) {
        *why = "cell " + std::to_string(row) + "," + std::to_string(col) + " has a colour";
        return false;
      }
    }
  return true;
}

// The page's glyphs, wherever its attribute shows anything.
bool shows_glyphs_of(const VtScreen& s, const Cells& c) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const unsigned char ch = c[2 * i], attr = c[2 * i + 1];
    const bool hidden = (attr & 0x7F) == 0;
    const char32_t want = (hidden || ch == 0) ? U' ' : cp437_to_unicode(ch);
    if (vt_cell(&s, i / SCREEN_COLS, i % SCREEN_COLS).ch != want) return false;
  }
  return true;
}

TEST(NoColor, PagesPromptsAndFieldsShowWithoutColour) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir, {"NO_COLOR=1"}));
  std::string why;
  for (const char* name : {"OPEN", "INTRO"}) {
    const Cells page = page_cells(name);
    ASSERT_TRUE(pty_wait_until(
        &run, [&](const VtScreen& s) { return shows_glyphs_of(s, page); }, E2E_WAIT_MS))
        << name << "\n"
        << pty_dump(&run);
    EXPECT_TRUE(colourless(run.screen, &why)) << name << ": " << why;
    pty_send(&run, " ");
  }
  // The frame is written through the monochrome adapter's segment.
  ASSERT_TRUE(pty_wait_text(&run, "[.........]", E2E_WAIT_MS)) << pty_dump(&run);
  EXPECT_TRUE(vt_find_text(&run.screen, "Enter your handle:")) << pty_dump(&run);
  pty_send(&run, "Zoe");
  ASSERT_TRUE(pty_wait_text(&run, "[Zoe......]", E2E_WAIT_MS)) << pty_dump(&run);
  EXPECT_TRUE(colourless(run.screen, &why)) << why;
  // White on black is intense, the rest of the prompt plain.
  int row = 0, col = 0;
  ASSERT_TRUE(vt_find_text(&run.screen, "Enter", &row, &col));
  EXPECT_TRUE(vt_cell(&run.screen, row, col).bold);
  EXPECT_FALSE(vt_cell(&run.screen, row, col + 4).bold);
  pty_send(&run, "\x1b");
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
}

}  // namespace
