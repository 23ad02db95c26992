/*
 * Runs string_in, a one-line field editor, on scripted keys and checks its result, the caller's
 * buffer and the screen. keys_of turns a text script into key codes, edit prepares the device,
 * brackets and buffer and runs the editor, and expect_field_shows compares the cells it drew.
 * Cursor and attribute live in global console state, so a test has to read them before the next
 * edit call. The random tests take the same path and compare each result with EditorModel, which
 * is given the same keys.
 */
#include "editor/string_in.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/device.h"
#include "console/pc_keys.h"
#include "console/video.h"
#include "screen/screen_type.h"
#include "tests/support/editor_model.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"

namespace {

using namespace pc_key;

// A key script: text is typed as it stands, "{Name}" is one named key and
// "{#n}" the plain code n.
std::vector<int> keys_of(const std::string& script) {
  // An unknown name makes at() throw, so a misspelt script fails its test instead of typing the
  // wrong key.
  static const std::map<std::string, int> named = {
      {"Home", extended(HOME)}, {"Left", extended(LEFT)}, {"Right", extended(RIGHT)},
      {"End", extended(END)},   {"Ins", extended(INS)},   {"Del", extended(DEL)},
      {"BS", BACKSPACE},        {"^X", CTRL_X},           {"Tab", TAB},
      {"^C", CTRL_C},           {"Up", extended(UP)},     {"PgUp", extended(PGUP)},
      {"Down", extended(DOWN)}, {"PgDn", extended(PGDN)}, {"F1", extended(F1)},
      {"F10", extended(F10)},
  };
  std::vector<int> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      // Through unsigned char, because plain char may be signed: 0xDB has to reach the editor as
      // 219, not as -37.
      keys.push_back(static_cast<unsigned char>(script[i]));
      continue;
    }
    const std::size_t close = script.find('}', i);
    const std::string name = script.substr(i + 1, close - i - 1);
    keys.push_back(name[0] == '#' ? std::atoi(name.c_str() + 1) : named.at(name));
    i = close;
  }
  return keys;
}

// The cells run from x to x + max_len - 1: HANDLE covers columns 35 to 43, and its brackets stand
// at 34 and 44.
struct Field {
  int x, y;
  short max_len;
  unsigned char placeholder;
};
// The handle prompt's field and the right-hand ballot form column's.
constexpr Field HANDLE = {35, 13, 9, '.'};
constexpr Field BALLOT = {47, 7, 31, 0xFA};

// Differs from the editor's attribute 8, so a write that strays onto the closing bracket shows
// even if the character stays the same.
constexpr int BRACKET_ATTR = 0x0F;
constexpr unsigned char UNTOUCHED = 'Z';

struct Edit {
  short result;
  std::string text;  // what the caller's buffer holds
  unsigned char buffer[81];
};

// Draws the caller's brackets around the field, puts the cursor on its
// first cell and edits `initial` with the keys, then Enter.
Edit edit(const Field& f, const std::vector<int>& keys, const std::string& initial = "") {
  script_reset();
  scr_mem_area = COLOR_SEGMENT;
  textattr(BRACKET_ATTR);
  gotoxy(f.x - 1, f.y);
  putch('[');
  gotoxy(f.x + f.max_len, f.y);
  putch(']');
  gotoxy(f.x, f.y);
  for (int k : keys) script_keys({k});
  script_keys({ENTER});

  Edit e;
  // The fill comes first, then the initial text with its NUL. The editor starts from what the
  // buffer holds, so even an empty initial text must put a NUL in byte 0.
  std::memset(e.buffer, UNTOUCHED, sizeof e.buffer);
  std::memcpy(e.buffer, initial.c_str(), initial.size() + 1);
  e.result = string_in(e.buffer, f.max_len, f.placeholder);
  e.text = reinterpret_cast<const char*>(e.buffer);
  // EXPECT, since ASSERT returns without a value and can't be used in a function that returns an
  // Edit.
  EXPECT_EQ(script_keys_left(), 0) << "the editor stopped before Enter";
  return e;
}

// The field shows exactly the text and then placeholders, all in the
// editor's attribute, and the caller's brackets are untouched.
void expect_field_shows(const Field& f, const std::string& text) {
  // The text must not be longer than the field: the subtraction is unsigned and would wrap to a
  // huge count.
  const std::string expected =
      text + std::string(f.max_len - text.size(), static_cast<char>(f.placeholder));
  EXPECT_EQ(cells_text(screenaddr, f.x, f.y, f.max_len), expected);
  EXPECT_EQ(cells_attrs(screenaddr, f.x, f.y, f.max_len), std::vector<int>(f.max_len, 8));
  EXPECT_EQ(cells_text(screenaddr, f.x - 1, f.y, 1), "[");
  EXPECT_EQ(cells_text(screenaddr, f.x + f.max_len, f.y, 1), "]");
  EXPECT_EQ(cells_attrs(screenaddr, f.x + f.max_len, f.y, 1)[0], BRACKET_ATTR);
}

// One key script and the state it must end in. In a full field pos equals max_len, which puts the
// cursor on the closing bracket, for HANDLE at 35 + 9 = 44.
struct Case {
  const char* what;
  const char* keys;
  std::string text;  // returned, and shown in the field
  int pos;           // cursor cells behind the field's first cell
  int shape = NORMALCURSOR;
};

// In the full-field insert row X is refused at position 0, Y at 9 and Z at 8, so the nine letters
// stay. In the full-field Backspace row two Lefts lead to 7, Backspace removes the g, and End goes
// to 8, where Z still fits. After Ctrl-X the same keys give zxy in insert mode and zy in overwrite
// mode.
const Case HANDLE_CASES[] = {
    {"empty field", "", "", 0},
    {"typing", "joe", "joe", 3},
    {"a full field ignores more keys", "abcdefghijk", "abcdefghi", 9},
    {"overwrite in the middle", "abc{Home}X", "Xbc", 1},
    {"insert in the middle", "abc{Left}{Left}{Ins}X", "aXbc", 2, SOLIDCURSOR},
    {"insert into a full field, anywhere", "abcdefghi{Home}{Ins}X{End}Y{Left}Z", "abcdefghi", 8,
     SOLIDCURSOR},
    {"Backspace at the start", "abc{Home}{BS}", "abc", 0},
    {"Del at the end", "abc{Del}", "abc", 3},
    {"Backspace in the middle", "abc{Left}{BS}", "ac", 1},
    {"Del in the middle", "abc{Home}{Del}", "bc", 0},
    {"Backspace empties, typing starts again", "ab{BS}{BS}{BS}c", "c", 1},
    {"Enter inside the text keeps the whole text", "abc{Left}{Left}", "abc", 1},
    {"Left and Right stop at the ends", "abc{Left}{Left}{Left}{Left}X{Right}{Right}{Right}Y",
     "XbcY", 4},
    {"Home and End", "abc{Home}{End}d", "abcd", 4},
    {"Ctrl-X empties the field", "abc{^X}", "", 0},
    {"Ctrl-X keeps insert mode", "{Ins}abc{^X}xy{Home}z", "zxy", 1, SOLIDCURSOR},
    {"Ctrl-X keeps overwrite mode", "abc{^X}xy{Home}z", "zy", 1},
    {"control codes are ignored", "a{Tab}{^C}{#1}{#7}{#10}{#12}{#26}{#28}{#31}b", "ab", 2},
    {"code 127 and high bytes are typed", "{#127}{#128}{#250}{#255}", "\x7f\x80\xfa\xff", 4},
    {"Up, Down, PgUp, PgDn, F-keys are ignored", "ab{Up}{Down}{PgUp}{PgDn}{F1}{F10}c", "abc", 3},
    {"Del in the middle, then typing at the end", "abcd{Home}{Right}{Del}{End}xy", "acdxy", 5},
    {"insert in the middle, then typing at the end", "abc{Home}{Ins}X{End}{Ins}yz", "Xabcyz", 6},
    {"Backspace in a full field, then typing at the end", "abcdefghi{Left}{Left}{BS}{End}Z",
     "abcdefhiZ", 9},
    {"Ins twice is overwrite with the normal cursor", "{Ins}{Ins}abc{Home}X", "Xbc", 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class StringIn : public testing::TestWithParam<Case> {};

TEST_P(StringIn, KeyScriptOnTheHandleField) {
  const Case& c = GetParam();
  const Edit e = edit(HANDLE, keys_of(c.keys));
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.text, c.text);
  expect_field_shows(HANDLE, c.text);
  EXPECT_EQ(wherey(), HANDLE.y);
  EXPECT_EQ(wherex(), HANDLE.x + c.pos);
  EXPECT_EQ(console.cursor_shape, c.shape);
  EXPECT_EQ(console.attr, 8);
}

INSTANTIATE_TEST_SUITE_P(Keys, StringIn, testing::ValuesIn(HANDLE_CASES),
                         [](const testing::TestParamInfo<Case>& param_info) {
                           // GoogleTest takes no spaces or punctuation in these names and rejects
                           // duplicates, so two descriptions must differ in more than that. "Home
                           // and End" becomes HomeandEnd.
                           std::string name;
                           for (const char* p = param_info.param.what; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(StringInField, BallotFieldFillsToTheClosingBracket) {
  const std::string text(31, '\xdb');
  const Edit e = edit(BALLOT, keys_of(text + "xyz"));
  EXPECT_EQ(e.text, text);
  expect_field_shows(BALLOT, text);
  EXPECT_EQ(wherex(), BALLOT.x + 31);
}

// Reads the snapshot the scripted device kept, not the final screen, which proves that the
// placeholders are drawn before the first key arrives.
TEST(StringInField, EmptyFieldShowsPlaceholdersWithTheCursorOnTheFirstCell) {
  script_reset();
  scr_mem_area = COLOR_SEGMENT;
  gotoxy(BALLOT.x, BALLOT.y);
  script_keys({ENTER});
  unsigned char buffer[81] = {};
  string_in(buffer, BALLOT.max_len, BALLOT.placeholder);
  // What the voter saw while the editor waited for the key.
  ASSERT_EQ(script_present_log().size(), 1u);
  const Presented& seen = script_present_log()[0];
  EXPECT_EQ(cells_text(seen.cells.data(), BALLOT.x, BALLOT.y, 31), std::string(31, '\xfa'));
  EXPECT_EQ(cells_attrs(seen.cells.data(), BALLOT.x, BALLOT.y, 31), std::vector<int>(31, 8));
  EXPECT_EQ(seen.x, BALLOT.x);
  EXPECT_EQ(seen.y, BALLOT.y);
}

// The d lands behind abc only if the cursor starts at the end of the initial text; at the start it
// would overwrite the a.
TEST(StringInField, InitialTextIsShownAndEditedFromItsEnd) {
  const Edit e = edit(HANDLE, keys_of("d{Home}{Del}"), "abc");
  EXPECT_EQ(e.text, "bcd");
  expect_field_shows(HANDLE, "bcd");
  EXPECT_EQ(wherex(), HANDLE.x);
}

TEST(StringInField, OnlyTheTextAndItsNulReachTheBuffer) {
  const Edit e = edit(HANDLE, keys_of("abc{BS}{BS}"));
  EXPECT_EQ(e.text, "a");
  EXPECT_EQ(e.buffer[1], '\0');
  for (std::size_t i = 2; i < sizeof e.buffer; ++i)
    ASSERT_EQ(e.buffer[i], UNTOUCHED) << "byte " << i;
}

// What the voter sees ends the run: Esc must leave through exit, so that
// the terminal is restored by its atexit handler, and copy nothing.
unsigned char esc_buffer[81];
// An atexit handler takes no arguments, so the buffer is a global. It starts as zeros and prints
// empty unless the editor copies into it.
void report_esc_buffer() {
  std::fprintf(stderr, "buffer=[%s]\n", reinterpret_cast<char*>(esc_buffer));
}

// The block runs in a child process whose stderr is matched. Leaving without the exit handlers
// would print no buffer line, and copying the typed text would print buffer=[ab]; either one fails
// the test.
TEST(StringInDeathTest, EscEndsTheProgramWithStatusZeroCopyingNothing) {
  EXPECT_EXIT(
      {
        script_reset();
        scr_mem_area = COLOR_SEGMENT;
        std::atexit(report_esc_buffer);
        script_text("ab");
        script_keys({extended(LEFT), ESC});
        string_in(esc_buffer, HANDLE.max_len, HANDLE.placeholder);
        std::fprintf(stderr, "string_in returned\n");
      },
      testing::ExitedWithCode(0), "buffer=\\[\\]");
}

// Of 100 keys about 50 are characters, 42 edit or move, 2 are Ctrl-X and 6 must be ignored. Ctrl-X
// empties the field, so a larger share would keep long texts from building up. Entries listed
// twice come up twice as often.
int random_key(std::mt19937& rng) {
  static const int editing[] = {extended(HOME), extended(END),   extended(LEFT), extended(RIGHT),
                                extended(LEFT), extended(RIGHT), extended(INS),  extended(DEL),
                                extended(DEL),  BACKSPACE,       BACKSPACE};
  static const int ignored[] = {1, CTRL_C, TAB, 10, 31, extended(UP), extended(DOWN), extended(F1)};
  const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
  if (kind < 50) return std::uniform_int_distribution<int>(32, 255)(rng);
  if (kind < 92)
    return editing[std::uniform_int_distribution<std::size_t>(0, std::size(editing) - 1)(rng)];
  if (kind < 94) return CTRL_X;
  return ignored[std::uniform_int_distribution<std::size_t>(0, std::size(ignored) - 1)(rng)];
}

// Every prefix of a random key stream, ended with Enter: what the editor
// holds after each key comes back whole, so each step is checked exactly.
void check_random_streams(const Field& f) {
  // The model takes only the new key while the editor replays the whole prefix, so 12 seeds of 150
  // steps make 1800 runs per field. The standard doesn't fix how the distributions pick numbers,
  // so a seed repeats a failure only with the same standard library.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::vector<int> keys;
    EditorModel model;
    for (int step = 0; step < 150; ++step) {
      const int key = random_key(rng);
      keys.push_back(key);
      editor_model_apply(model, key, static_cast<std::size_t>(f.max_len));

      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << ", after key " << step << " (code " << key << ")");
      const Edit e = edit(f, keys);
      const int pos = wherex() - f.x;
      ASSERT_LE(e.text.size(), static_cast<std::size_t>(f.max_len));
      ASSERT_GE(pos, 0);
      ASSERT_LE(pos, static_cast<int>(e.text.size()));
      ASSERT_EQ(wherey(), f.y);
      ASSERT_EQ(e.text, model.text);
      ASSERT_EQ(pos, static_cast<int>(model.pos));
      ASSERT_EQ(console.cursor_shape, model.insert ? SOLIDCURSOR : NORMALCURSOR);
      expect_field_shows(f, e.text);
      // expect_field_shows uses EXPECT, which doesn't end this function; without the return one
      // mismatch would be followed by reports from later steps.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(StringInRandom, HandleFieldKeepsTextCursorAndScreenInStep) { check_random_streams(HANDLE); }
TEST(StringInRandom, BallotFieldKeepsTextCursorAndScreenInStep) { check_random_streams(BALLOT); }

}  // namespace
