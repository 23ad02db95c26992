// Whole runs of build/ballot in a pseudo-terminal, keys sent as an xterm
// sends them, the screen read back from a real terminal emulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

// A form with the texts typed so far in its fields (row, left or right).
Cells form_screen(const char* name, const std::vector<std::string>& left,
                  const std::vector<std::string>& right) {
  // An answer of index i stands on row 6 + i, from column 6 on the left and 46 on the right, so
  // right[2] is at row 8, column 46. An empty answer writes nothing and leaves the page's own
  // cells to be checked.
  Cells c = page_cells(name);
  for (std::size_t i = 0; i < left.size(); ++i)
    put_text(&c, 6 + static_cast<int>(i), 6, left[i], 8);
  for (std::size_t i = 0; i < right.size(); ++i)
    put_text(&c, 6 + static_cast<int>(i), 46, right[i], 8);
  return c;
}

// Reads the screen as it stands, without waiting, so call it only once the screen has settled, as
// after the program's exit. The -1 starting values match no real cell.
void expect_cursor(PtyRun* run, int row, int col) {
  int r = -1, c = -1;
  vt_cursor(&run->screen, &r, &c);
  EXPECT_TRUE(run->screen.cursor_visible);
  EXPECT_EQ(r, row);
  EXPECT_EQ(c, col);
}

// Sends the keys and, for a whole ballot, the expected answers.
struct Answer {
  std::string keys;    // as typed, editing keys included
  std::string stored;  // what the field ends up holding
};

// Ten answers in field order, each with the Enter that ends it. Plain ones read like "s2n0";
// section 1 swaps its first eight for editing cases and keeps the last two plain.
std::vector<Answer> section_answers(int s) {
  std::vector<Answer> a;
  for (int i = 0; i < 10; ++i)
    a.push_back({"s" + std::to_string(s) + "n" + std::to_string(i) + "\r",
                 "s" + std::to_string(s) + "n" + std::to_string(i)});
  if (s == 1) {
    // The two Backspaces take off "kc" and "ck" follows. The literal is split because a hex escape
    // takes in every hex digit after it, and the c would be read as part of \x7f.
    a[0] = {
        "Cobalt Jakc\x7f\x7f"
        "ck\r",
        "Cobalt Jack"};                                                 // Backspace
    a[1] = {"junk\x18Real\r", "Real"};                                  // Ctrl-X
    // Left puts the cursor on the second h, and Del removes the character under it.
    a[2] = {"Mothh" + std::string(KEY_LEFT) + KEY_DEL + "\r", "Moth"};  // Del
    a[3] = {"\r", ""};                                                  // left empty
    a[4] = {"Lumen" + std::string(KEY_HOME) + "\r", "Lumen"};  // Enter keeps the whole text
    // Ins switches inserting on, so "Pyx" goes in front of "yx" and makes "Pyxyx". The second Ins
    // switches it off, and End takes the cursor behind the text for "is".
    a[5] = {"yx" + std::string(KEY_HOME) + KEY_INS + "Pyx" + KEY_INS + KEY_END + "is\r", "Pyxyxis"};
    a[6] = {std::string("Caf\xc3\xa9\r"), "Caf\x82"};            // UTF-8 in, CP437 stored
    // Two bytes are sent for one character, and one byte is stored. That byte serves the screen
    // check too, since shows() turns cell bytes from CP437 to Unicode.
    a[7] = {std::string(40, 'w') + "\r", std::string(31, 'w')};  // no more than 31
  }
  return a;
}

// Each key waits for the screen before it, so a failure names the page where the run went astray.
// The expected file grows section by section and is compared once the save reports.
TEST(BallotRun, AWholeBallotFromStartToEnd) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir)) << run.error;

  ASSERT_TRUE(wait_page(&run, "OPEN"));
  EXPECT_FALSE(run.screen.cursor_visible);
  pty_send(&run, "x");
  ASSERT_TRUE(wait_page(&run, "INTRO"));
  EXPECT_FALSE(run.screen.cursor_visible);
  pty_send(&run, " ");

  // The handle, edited: "oey", Backspace, Home, Ins, "Z", End, Enter.
  ASSERT_TRUE(wait_shows_at(&run, handle_screen(""), 12, 34, "handle prompt"));
  EXPECT_EQ(run.screen.cursor_shape, VT_CURSOR_UNDERLINE);
  pty_send(&run, "oey\x7f");
  // The frame's bracket is at column 33 and the text starts at 34, so after "oe" the cursor is at
  // 36.
  ASSERT_TRUE(wait_shows_at(&run, handle_screen("oe"), 12, 36, "handle typed"));
  pty_send(&run, std::string(KEY_HOME) + KEY_INS + "Z");
  // Home and one inserted letter leave the cursor at 35, between "Z" and "oe", not at the end of
  // the text.
  ASSERT_TRUE(wait_shows_at(&run, handle_screen("Zoe"), 12, 35, "handle inserted"));
  EXPECT_EQ(run.screen.cursor_shape, VT_CURSOR_BLOCK);
  pty_send(&run, std::string(KEY_END) + "\r");

  // The category pages, turned back and forth, left with Enter on page 2.
  ASSERT_TRUE(wait_page(&run, "TOPICS1"));
  EXPECT_FALSE(run.screen.cursor_visible);
  pty_send(&run, KEY_DOWN);
  ASSERT_TRUE(wait_page(&run, "TOPICS2"));
  pty_send(&run, KEY_PGUP);
  ASSERT_TRUE(wait_page(&run, "TOPICS1"));
  // Enter on the first page turns to the second; only there does it leave the topics.
  pty_send(&run, "\r");
  ASSERT_TRUE(wait_page(&run, "TOPICS2"));
  pty_send(&run, "\r");

  ASSERT_TRUE(wait_page(&run, "DISCLAIMER"));
  EXPECT_FALSE(run.screen.cursor_visible);
  pty_send(&run, " ");

  std::string expected = "MIRQ";
  const char* forms[] = {"_1B", "_2B", "_3B", "_4B", "_5B"};
  for (int s = 1; s <= 5; ++s) {
    const std::string intro = "_" + std::to_string(s) + "A";
    ASSERT_TRUE(wait_page(&run, intro.c_str()));
    pty_send(&run, " ");
    std::vector<std::string> left, right;
    ASSERT_TRUE(wait_shows_at(&run, form_screen(forms[s - 1], left, right), 6, 6, forms[s - 1]));
    // A still-growing field, shown while it is being typed.
    if (s == 1) {
      pty_send(&run, "Cob");
      ASSERT_TRUE(wait_shows_at(&run, form_screen(forms[0], {"Cob"}, {}), 6, 9, "typing"));
      // Ctrl-X empties the field again, so the first answer below starts from nothing.
      pty_send(&run, "\x18");
    }
    const std::vector<Answer> answers = section_answers(s);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      pty_send(&run, answers[i].keys);
      (i < 5 ? left : right).push_back(answers[i].stored);
      // The tenth Enter leaves the form, so there is no next field to wait for.
      if (i < 9) {
        // The cursor must be in the next field: after i = 2 that is row 9, column 6; after i = 4
        // it is row 6, column 46, the top of the right column.
        ASSERT_TRUE(wait_shows_at(&run, form_screen(forms[s - 1], left, right),
                                  6 + static_cast<int>((i + 1) % 5), i + 1 < 5 ? 6 : 46,
                                  "answer typed"));
      }
    }
    for (const Answer& a : answers) expected += field(a.stored);
  }

  ASSERT_TRUE(pty_wait_text(&run, "Writing to Zoe.DAT...", E2E_WAIT_MS)) << pty_dump(&run);
  EXPECT_TRUE(vt_find_text(&run.screen, "Done"));
  int row = 0, col = 0;
  ASSERT_TRUE(vt_find_text(&run.screen, "Press a key..", &row, &col));
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 0);
  // The file is complete before "Done" shows.
  EXPECT_EQ(dir.read("Zoe.DAT"), expected);
  pty_send(&run, " ");

  ASSERT_TRUE(wait_page(&run, "MEMLIST"));
  pty_send(&run, " ");
  ASSERT_TRUE(wait_page(&run, "THANKS"));
  pty_send(&run, " ");
  ASSERT_TRUE(wait_page(&run, "CLOSE"));
  pty_send(&run, " ");

  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(vt_row_text(&run.screen, 0), "┌────── ─");
  EXPECT_EQ(vt_row_text(&run.screen, 1), "│ Now upload Zoe.DAT to Solar Flare,");
  EXPECT_EQ(vt_row_text(&run.screen, 2), "│ 555.0142.2027, login: sunburn, password: sum|mer,");
  EXPECT_EQ(vt_row_text(&run.screen, 3), ": or go to channel #sunburn and upload it to Helio.");
  for (int r = 4; r < SCREEN_ROWS; ++r) EXPECT_EQ(vt_row_text(&run.screen, r), "") << r;
  // Columns count cells, not bytes: the bar, a space and "Now upload " fill 0 to 12, so "Zoe"
  // starts at 13 and ".DAT" at 16.
  EXPECT_EQ(vt_cell(&run.screen, 1, 13).fg.index, 6);  // the handle in cyan
  EXPECT_EQ(vt_cell(&run.screen, 1, 16).fg.index, 7);  // the extension in light grey
  EXPECT_EQ(vt_cell(&run.screen, 2, 46).fg.index,
            11);  // the password's bar, in yellow like the rest
  expect_cursor(&run, 6, 0);
  pty_stop(&run);
}

// Keys that bring a run to the given field: the handle, then pages and
// fields in order.
std::string keys_to_section(int section, int fields_before) {
  // Two keys pass the opening pages, Enter ends the handle, two more Enters pass the topics, and
  // the space passes the disclaimer.
  std::string k = "  joe\r\r\r ";
  // A section takes a space for its intro page and ten Enters that leave its fields empty.
  // keys_to_section(3, 3) thus ends in the fourth field of the third form.
  for (int s = 1; s < section; ++s) k += " " + std::string(10, '\r');
  k += " " + std::string(static_cast<std::size_t>(fields_before), '\r');
  return k;
}

TEST(BallotRun, EscLosesTheBallotAndEndsWithStatusZero) {
  const struct {
    const char* where;
    std::string keys;
  } cases[] = {
      {"the handle field", "  jo"},
      {"a middle field", keys_to_section(3, 3) + "half a na"},
      {"the last field of the fifth form", keys_to_section(5, 9) + "almost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    PtyRun run;
    ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    pty_send(&run, c.keys);
    // The keys went out in one burst. Waiting for quiet lets the program work through them, so
    // that Esc reaches the field the case names.
    ASSERT_TRUE(pty_wait_quiet(&run, 150, E2E_WAIT_MS));
    pty_send(&run, KEY_ESC);
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(dir.exists("joe.DAT"));
    EXPECT_TRUE(run.screen.cursor_visible);
    pty_stop(&run);
  }
}

TEST(BallotRun, ASaveThatFailsIsTriedAgainOrGivenUpButNeverReportedAsDone) {
  for (const bool try_again : {false, true}) {
    SCOPED_TRACE(try_again ? "tried again once the way is clear" : "given up");
    TempDir dir;
    // A directory of the ballot's name makes opening the file fail whatever the user's rights,
    // where permission bits would not stop root.
    ASSERT_EQ(system(("mkdir '" + dir.file("joe.DAT") + "'").c_str()), 0);
    PtyRun run;
    ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    // Section 6 stands for all five forms filled. The last character, a space for a sixth intro
    // page, is cut off because it would answer the failure prompt and give up the save.
    pty_send(&run, keys_to_section(6, 0).substr(0, keys_to_section(6, 0).size() - 1));
    ASSERT_TRUE(pty_wait_text(&run, "Could not open joe.DAT...", E2E_WAIT_MS)) << pty_dump(&run);
    EXPECT_TRUE(pty_wait_text(&run, "R tries again, any other key goes on", E2E_WAIT_MS));
    EXPECT_TRUE(pty_wait_text(&run, "Press a key..", E2E_WAIT_MS));
    EXPECT_FALSE(vt_find_text(&run.screen, "Done"));
    if (try_again) {
      // rmdir succeeds only on an empty directory, so this also shows that the failed save left
      // nothing inside.
      ASSERT_EQ(rmdir(dir.file("joe.DAT").c_str()), 0);
      pty_send(&run, "r");
      ASSERT_TRUE(pty_wait_text(&run, "Done", E2E_WAIT_MS)) << pty_dump(&run);
    }
    // After a retry this key answers the message under "Done"; otherwise it is the "any other key"
    // that gives up the save.
    pty_send(&run, " ");
    ASSERT_TRUE(wait_page(&run, "MEMLIST"));
    pty_send(&run, "   ");
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited);
    if (try_again) {
      EXPECT_EQ(e.code, 0);
      EXPECT_TRUE(vt_find_text(&run.screen, "Now upload joe.DAT"));
      // Fifty empty fields of 81 bytes make the 4050 zeros after the four-byte mark.
      EXPECT_EQ(dir.read("joe.DAT"), "MIRQ" + std::string(4050, '\0'));
    } else {
      EXPECT_EQ(e.code, 73);
      EXPECT_TRUE(vt_find_text(&run.screen, "No ballot was saved: joe.DAT could not be created,"));
      EXPECT_TRUE(vt_find_text(&run.screen, "Is a directory."));
      EXPECT_FALSE(vt_find_text(&run.screen, "upload joe.DAT"));
    }
    pty_stop(&run);
  }
}

TEST(BallotRun, ABadSettingsFileStopsTheRunBeforeTheScreen) {
  TempDir dir;
  PtyRun run;
  dir.write("bad.conf", std::string(TEST_SETTINGS) + "board_name = twice\n");
  PtyOptions opt;
  opt.path = BALLOT_EXE;
  opt.cwd = dir.path.c_str();
  opt.pipe_stderr = true;
  opt.env = {"BALLOT_UPLOAD=" + dir.file("bad.conf")};
  ASSERT_TRUE(pty_start(&run, opt));
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_NE(e.code, 0);
  // Nothing may reach the terminal, not even a screen setup; the message goes to stderr, which has
  // its own pipe here.
  EXPECT_EQ(run.bytes_received, 0);
  EXPECT_EQ(run.err_text, "ballot: " + dir.file("bad.conf") + ":7: board_name is given twice\n");
  pty_stop(&run);
}

}  // namespace
