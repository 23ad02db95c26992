// The stages over a scripted keyboard: what the voter sees at every key
// wait, in which order, with which cursor; what lands in Name and on disk.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/get_votes.h"
#include "app/stages.h"
#include "app/upload_settings.h"
#include "ballot/name.h"
#include "ballot/save_outcome.h"
#include "console/conio.h"
#include "console/device.h"
#include "console/pc_keys.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/screen_type.h"
#include "screen/uncrunch.h"
#include "tests/support/expected_page.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"

namespace {

using pc_key::ENTER;
using pc_key::ESC;
// The program reads each of these keys as two codes, but the script takes one value for both.
// Which stage gets the second code is what several tests below are about.
constexpr int EXT_HOME = extended(pc_key::HOME);
constexpr int EXT_UP = extended(pc_key::UP);
constexpr int EXT_PGUP = extended(pc_key::PGUP);
constexpr int EXT_LEFT = extended(pc_key::LEFT);
constexpr int EXT_RIGHT = extended(pc_key::RIGHT);
constexpr int EXT_END = extended(pc_key::END);
constexpr int EXT_DOWN = extended(pc_key::DOWN);
constexpr int EXT_PGDN = extended(pc_key::PGDN);
constexpr int EXT_F1 = extended(pc_key::F1);

// The screen a page gives, from its array whole.
template <std::size_t N>
std::vector<unsigned char> page_screen(const unsigned char (&image)[N], int prompt_row = -1) {
  // N is the size of the whole array, so the image is used to its last byte. The default of -1 is
  // for pages compared without a prompt row.
  return page_on_cleared_screen(image, N, prompt_row);
}

// Reads the characters of one row, which are every second byte, and drops the blanks at its end.
// In a blank row nothing is found, npos + 1 wraps to 0, and the whole string is erased.
std::string row_of(const std::vector<unsigned char>& cells, int row) {
  std::string s;
  for (int c = 0; c < SCREEN_COLS; ++c) s += static_cast<char>(cells[2 * (row * SCREEN_COLS + c)]);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Puts back the state the stages share, the script, the screen and Name, before each test. Tests
// then queue keys, run a stage, and look at the log, which holds one entry for each wait for a
// key.
class Stages : public ::testing::Test {
 protected:
  void SetUp() override {
    script_reset();
    // Set before screen_type() is called, so that each test starts on the same equipment.
    bios_equipment_word = 0x0021;
    screen_type();
    // Name is a global the stages fill in, so a handle from an earlier test would still be in it.
    std::memset(Name, 0, NAME_SIZE);
  }
  const std::vector<Presented>& log() { return script_present_log(); }
};

TEST_F(Stages, OpenerShowsTwoPagesThenTakesTheHandle) {
  script_keys({'x', ' '});
  script_text("joe");
  script_keys({ENTER});
  Opener();
  // One wait for each page, then one before each of j, o, e and Enter: 2 + 4 = 6. An entry shows
  // the screen before its key is taken, so entry 2 has the empty field and entry 5 the full
  // handle.
  ASSERT_EQ(log().size(), 6u);
  EXPECT_EQ(log()[0].cells, page_screen(OPEN, 23));
  EXPECT_EQ(log()[1].cells, page_screen(INTRO, 23));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(log()[i].shape, NOCURSOR);

  // The handle prompt and its frame on a cleared screen, the cursor on the
  // first full stop.
  const Presented& prompt = log()[2];
  EXPECT_EQ(row_of(prompt.cells, 11), std::string(31, ' ') + "Enter your handle:");
  EXPECT_EQ(row_of(prompt.cells, 12), std::string(33, ' ') + "[.........]");
  // The attributes of "Enter " in columns 31 to 36: the colour goes from bright to dark in pairs
  // of cells.
  const int attrs[] = {15, 15, 6, 6, 8, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prompt.cells[2 * (11 * 80 + 31 + i) + 1], attrs[i]) << i;
  EXPECT_EQ(prompt.cells[2 * (12 * 80 + 33) + 1], 8);
  // The cursor counts from 1 and cells from 0: the first full stop is at row 12, column 34, so the
  // cursor is at x 35, y 13.
  EXPECT_EQ(prompt.x, 35);
  EXPECT_EQ(prompt.y, 13);
  EXPECT_EQ(prompt.shape, NORMALCURSOR);
  EXPECT_EQ(row_of(log()[5].cells, 12), std::string(33, ' ') + "[joe......]");

  EXPECT_STREQ(reinterpret_cast<const char*>(Name), "joe.DAT");
  EXPECT_EQ(console.cursor_shape, NOCURSOR);
  for (int i = 0; i < SCREEN_CELLS; ++i) {  // a blank screen
    EXPECT_EQ(screenaddr[2 * i], ' ');
    // Only the three background bits must be zero. The text colour may be anything, since a space
    // doesn't show it.
    EXPECT_EQ(screenaddr[2 * i + 1] & 0x70, 0);
  }
}

TEST_F(Stages, ExtendedKeyOnTheTitleAlsoEndsTheIntroduction) {
  script_keys({EXT_F1, ENTER});
  Opener();
  // The second code ended INTRO without a wait: the voter went from the
  // title straight to the handle.
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].cells, page_screen(OPEN, 23));
  EXPECT_EQ(log()[1].y, 13);
  // Enter in an empty field still adds the extension, so the name is that alone.
  EXPECT_STREQ(reinterpret_cast<const char*>(Name), ".DAT");
}

TEST_F(Stages, ExtendedKeyOnTheIntroductionTypesItsSecondCode) {
  // 'a' leaves the title. The first code of Up ends the introduction, and its second, 72, is then
  // typed into the handle field.
  script_keys({'a', EXT_UP, ENTER});
  Opener();
  EXPECT_STREQ(reinterpret_cast<const char*>(Name), "H.DAT");  // 72 is "H"
}

TEST_F(Stages, EscInTheHandleFieldEndsTheRun) {
  // The stage ends the whole process, so it runs in a child. Status 0 must come from Esc itself:
  // if the stages returned, the child would end with 3 and fail.
  EXPECT_EXIT(
      {
        script_keys({'a', 'b', 'j', ESC});
        Opener();
        Topics();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// Which category page each key wait showed, and whether it was painted
// again since the wait before.
struct TopicsCase {
  const char* what;
  std::vector<int> keys;
  std::vector<int> pages;      // 1 or 2 at each wait
  // One entry fewer than pages, as the first wait has none before it: entry i - 1 belongs to wait
  // i.
  std::vector<bool> repaints;  // from the second wait on
};

TEST_F(Stages, TopicsTurnsPagesByItsKeyTables) {
  const std::vector<unsigned char> p1 = page_screen(TOPICS1), p2 = page_screen(TOPICS2);
  // A cell neither page paints, to see clearing and repainting.
  int sentinel = -1;
  // Looking like a cleared cell on both pages is not enough, because a page may paint a blank
  // itself. Each candidate is therefore tried on a screen full of '#': it serves only if the '#'
  // is still there after either page.
  for (int i = SCREEN_CELLS - 1; i >= 0 && sentinel < 0; --i)
    if (p1[2 * i] == ' ' && p1[2 * i + 1] == 0x07 && p2[2 * i] == ' ' && p2[2 * i + 1] == 0x07) {
      fill_screen('#', 0x5A);
      uncrunch(TOPICS1, screenaddr, sizeof TOPICS1);
      const bool untouched1 = cell_char(i / 80, i % 80) == '#';
      fill_screen('#', 0x5A);
      uncrunch(TOPICS2, screenaddr, sizeof TOPICS2);
      if (untouched1 && cell_char(i / 80, i % 80) == '#') sentinel = i;
    }
  ASSERT_GE(sentinel, 0) << "the category pages paint every cell";

  const TopicsCase cases[] = {
      {"Enter, Enter", {ENTER, ENTER}, {1, 2}, {true}},
      {"Esc on page 1", {ESC}, {1}, {}},
      {"back keys on page 1 do nothing",
       {EXT_PGUP, EXT_UP, EXT_HOME, EXT_LEFT, ESC},
       {1, 1, 1, 1, 1},
       {false, false, false, false}},
      {"forward keys on page 2 do nothing",
       {EXT_PGDN, EXT_DOWN, EXT_END, EXT_RIGHT, ESC},
       {1, 2, 2, 2, 2},
       {true, false, false, false}},
      {"back and forth",
       {EXT_DOWN, EXT_UP, EXT_RIGHT, EXT_LEFT, EXT_END, EXT_HOME, 'x', ENTER, ENTER},
       {1, 2, 1, 2, 1, 2, 1, 1, 2},
       {true, true, true, true, true, true, false, true}},
      {"other keys do nothing",
       {'a', EXT_F1, 9, EXT_PGDN, 'q', ESC},
       {1, 1, 1, 1, 2, 2},
       {false, false, false, true, false}},
  };
  for (const TopicsCase& c : cases) {
    SCOPED_TRACE(c.what);
    script_reset();
    // The cell is marked at the waits, and the log tells whether the mark was still there at the
    // next one. If it is gone, the screen was cleared in between.
    script_sentinel(sentinel);
    for (int k : c.keys) script_keys({k});
    Topics();
    // No key may be left over, which would mean that Topics ended too soon.
    EXPECT_EQ(script_keys_left(), 0);
    // Extended keys wait once for their two codes.
    ASSERT_EQ(log().size(), c.pages.size());
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      std::vector<unsigned char> seen = log()[i].cells;
      // A mark that survived is in the logged screen too. It is turned back into a cleared cell
      // here, or the comparison with the clean page would fail on that cell alone.
      if (i > 0 && log()[i].sentinel_survived) {
        seen[2 * sentinel] = ' ';
        seen[2 * sentinel + 1] = 0x07;
      }
      EXPECT_EQ(seen, c.pages[i] == 1 ? p1 : p2) << "wait " << i;
      EXPECT_EQ(log()[i].shape, NOCURSOR);
      if (i > 0) {
        // This catches what the page comparison can't: a key that does nothing must not even paint
        // the same page again.
        EXPECT_EQ(!log()[i].sentinel_survived, c.repaints[i - 1]) << "wait " << i;
      }
    }
  }
}

TEST_F(Stages, GetVotesFillsItsColumnTopToBottom) {
  VoteStruct v;
  std::memset(&v, 0, sizeof v);
  // Each \r is Enter and ends a field, so the third field is left empty.
  script_text("one\rtwo\r\rfour\rfive\r");
  GetVotes(&v, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.A), "one");
  EXPECT_STREQ(reinterpret_cast<const char*>(v.B), "two");
  EXPECT_EQ(std::count(std::begin(v.C), std::end(v.C), 0), 81);  // empty stays all zero
  EXPECT_STREQ(reinterpret_cast<const char*>(v.E), "five");
  // Each field's first wait had the cursor on the field's first cell.
  const int firsts[] = {0, 4, 8, 9, 14};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(log()[static_cast<std::size_t>(firsts[i])].x, 47);
    EXPECT_EQ(log()[static_cast<std::size_t>(firsts[i])].y, 7 + i);
  }
  // A field left in insert mode: the next one starts in overwrite mode, and
  // its cursor shows it.
  script_reset();
  std::memset(&v, 0, sizeof v);
  script_keys({'a', extended(pc_key::INS), 'b', ENTER, ENTER, ENTER, ENTER, ENTER});
  GetVotes(&v, 1);
  // The waits are a, Ins, b, Enter: entry 3 is the Enter of the first field, still in insert mode,
  // and entry 4 is the start of the second.
  EXPECT_EQ(log()[3].shape, SOLIDCURSOR);
  EXPECT_EQ(log()[4].shape, NORMALCURSOR);
  EXPECT_EQ(log()[4].y, 8);
  script_reset();
  GetVotes(&v, 3);  // no such column: nothing read, nothing written
  EXPECT_EQ(log().size(), 0u);
}

// Vote writes its file under the bare name in Name, so these tests work in a directory of their
// own and go back to the old one afterwards.
class InTempDir : public Stages {
 protected:
  void SetUp() override {
    // The test framework calls only this override, so the reset of the script, screen and Name has
    // to be asked for.
    Stages::SetUp();
    char tmpl[] = "/tmp/ballot-stage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Left before it is removed, or the tests after this one would run in a directory that no
    // longer exists.
    ASSERT_EQ(chdir(old), 0);
    std::system(("rm -rf " + dir).c_str());
  }
  std::string dir;
  char old[4096];
};

TEST_F(InTempDir, VoteWritesTheTenRecordsInOrder) {
  std::strcpy(reinterpret_cast<char*>(Name), "joe.DAT");
  _setcursortype(NOCURSOR);  // as the category pages leave it
  script_keys({' '});        // the warning page
  for (int s = 1; s <= 5; ++s) {
    script_keys({' '});  // the section's introduction
    // Each text names its section, column and field, as in s2c1f3, so a record in the wrong place
    // shows at once which one it is.
    for (int col = 0; col < 2; ++col)
      for (int f = 0; f < 5; ++f)
        script_text("s" + std::to_string(s) + "c" + std::to_string(col) + "f" + std::to_string(f) +
                    "\r");
  }
  script_keys({' '});  // after "Done"
  Vote();
  EXPECT_EQ(script_keys_left(), 0);
  // The cursor became visible after the warning page, not before.
  EXPECT_EQ(log()[0].shape, NOCURSOR);
  EXPECT_EQ(log()[1].shape, NORMALCURSOR);

  std::ifstream in(dir + "/joe.DAT", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 4054u);
  EXPECT_EQ(file.substr(0, 4), "MIRQ");
  for (int s = 1; s <= 5; ++s)
    for (int col = 0; col < 2; ++col)
      for (int f = 0; f < 5; ++f) {
        // After the 4-byte mark come two records of 405 bytes for each section, each with five
        // fields of 81. Section 2, column 1, field 3 is at 4 + 3 * 405 + 3 * 81 = 1462.
        const std::size_t at = 4 + static_cast<std::size_t>(((s - 1) * 2 + col) * 405 + f * 81);
        const std::string want =
            "s" + std::to_string(s) + "c" + std::to_string(col) + "f" + std::to_string(f);
        // The whole field is compared, zeros included, so nothing may remain behind the text.
        EXPECT_EQ(file.substr(at, 81), want + std::string(81 - want.size(), '\0'));
      }
  // The completion line alone at the top left of a blank screen.
  EXPECT_EQ(cell_text(0, 0, 5), "Done.");
  EXPECT_EQ(cell_attr(0, 0), 0x0F);
  EXPECT_EQ(cell_attr(0, 1), 0x09);
  EXPECT_EQ(console.attr & 0x0F, 0x09);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 2);
}

TEST_F(InTempDir, EscInTheLastFieldWritesNothing) {
  std::strcpy(reinterpret_cast<char*>(Name), "joe.DAT");
  EXPECT_EXIT(
      {
        script_keys({' '});
        for (int s = 1; s <= 5; ++s) {
          script_keys({' '});
          // The last section gets nine finished fields, so the Esc below falls in the tenth, with
          // its text typed but not entered.
          for (int f = 0; f < (s == 5 ? 9 : 10); ++f) script_text("x\r");
        }
        script_text("almost");
        script_keys({ESC});
        Vote();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  // Not even an empty file may exist: the file must not be opened before the last field is done.
  EXPECT_NE(access((dir + "/joe.DAT").c_str(), F_OK), 0);
}

TEST_F(Stages, CloseScrPrintsTheNoticeBesideTheColours) {
  // The board's name and password contain a bar and two digits on purpose. They must appear as
  // typed and not change the colour.
  const std::string conf =
      "board_name = Solar|07Flare\nboard_phone = 555.0142.2027\nboard_login = sun\n"
      "board_password = pa|14ss\nupload_channel = #votes\nupload_bot = Helio\n";
  char error[SETTINGS_ERROR_MAX];
  // Fills the global settings from which CloseScr takes the values of its notice.
  ASSERT_TRUE(parse_upload_settings(conf.data(), conf.size(), "t", false, &upload_settings, error))
      << error;
  std::strcpy(reinterpret_cast<char*>(Name), "joe.DAT");
  // This outcome, also a global, decides which notice CloseScr prints; SAVED leads to the one that
  // asks for the upload.
  save_outcome = {SaveResult::SAVED, {}};
  script_keys({'a', 'b', 'c'});
  CloseScr();
  ASSERT_EQ(log().size(), 3u);
  EXPECT_EQ(log()[0].cells, page_screen(MEMLIST, 24));
  EXPECT_EQ(log()[1].cells, page_screen(THANKS, 23));
  EXPECT_EQ(log()[2].cells, page_screen(CLOSE, 23));

  const std::string rows[] = {
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4 \xC4",
      "\xB3 Now upload joe.DAT to Solar|07Flare,",
      "\xB3 555.0142.2027, login: sun, password: pa|14ss,",
      ": or go to channel #votes and upload it to Helio.",
  };
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(cell_text(r, 0, static_cast<int>(rows[r].size())), rows[r]) << r;
  // Colours piece by piece: the bars in the values are shown, not obeyed.
  const struct {
    int row, col, attr;
  } colours[] = {
      {0, 0, 15},  {0, 2, 7},  {0, 4, 8},   {1, 0, 7},  {1, 2, 14},  {1, 13, 3},
      {1, 16, 7},  {1, 19, 7}, {1, 20, 14}, {1, 23, 9}, {1, 24, 9},  {1, 36, 9},
      {2, 0, 8},   {2, 2, 14}, {2, 5, 6},   {2, 6, 14}, {2, 10, 6},  {2, 11, 14},
      {2, 40, 14}, {3, 0, 8},  {3, 1, 8},   {3, 2, 14}, {3, 48, 14},
  };
  for (const auto& c : colours) EXPECT_EQ(cell_attr(c.row, c.col), c.attr) << c.row << "," << c.col;
  // Counts the cells that are not a light grey blank, so nothing may be painted beside the four
  // rows. They are 9, 38, 47 and 49 long, and row 1 loses one for its grey blank.
  EXPECT_EQ(cells_changed_from(' ', 7),
            9 + 37 + 47 + 49);  // the light grey blank of row 1 is the fill's
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 7);
  EXPECT_EQ(console.cursor_shape, NORMALCURSOR);
}

TEST_F(Stages, CloseScrSaysNoBallotWasSavedInsteadOfAskingForAnUpload) {
  const struct {
    SaveResult result;
    const char* verb;
  } cases[] = {{SaveResult::NOT_OPENED, "created"}, {SaveResult::NOT_WRITTEN, "written"}};
  // The two failures differ only in the verb, while the system's reason, given with the outcome,
  // is shown in both.
  for (const auto& c : cases) {
    script_reset();
    std::strcpy(reinterpret_cast<char*>(Name), "joe.DAT");
    save_outcome = {c.result, "No space left on device"};
    script_keys({'a', 'b', 'c'});
    CloseScr();
    const std::string rows[] = {
        "\xDA\xC4\xC4\xC4\xC4\xC4\xC4 \xC4",
        std::string("\xB3 No ballot was saved: joe.DAT could not be ") + c.verb + ",",
        "\xB3 No space left on device.",
        ": There is nothing to upload; run the ballot again to vote.",
    };
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(cell_text(r, 0, static_cast<int>(rows[r].size())), rows[r]) << r;
    // The row under the notice must be empty, so no line asking for an upload follows.
    EXPECT_EQ(cell_text(4, 0, 80), std::string(80, ' '));
    EXPECT_EQ(cell_attr(1, 2), 12) << "the failure stands out in light red";
    EXPECT_EQ(cell_attr(1, 23), 3) << "the file's name as the upload notice shows it";
    EXPECT_EQ(wherey(), 7);
  }
}

}  // namespace
