// The eighteen built page images: that they are all there, stay on the
// screen, leave the prompt cells alone, and carry the cells the code draws
// over (the ballot form fields, the category page marks) exactly where the
// stages expect them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/video.h"
#include "screen/crunch_codes.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/crunch_image.h"

namespace {

constexpr int NONE = -1;

// A cell no image can paint: the images never set the blink bit.
constexpr unsigned char UNTOUCHED_CH = 0x00;
constexpr unsigned char UNTOUCHED_ATTR = 0xFF;

struct Cell {
  unsigned char ch;
  unsigned char attr;
};

const PageImage* find_page(const std::string& name) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    if (name == PAGE_IMAGES[i].name) return &PAGE_IMAGES[i];
  }
  return nullptr;
}

// Paints the page with the real decoder over a screen where every cell is
// marked untouched, as a stage paints it over a cleared screen.
void paint(const PageImage& page) {
  for (int cell = 0; cell < SCREEN_CELLS; ++cell) {
    screenaddr[2 * cell] = UNTOUCHED_CH;
    screenaddr[2 * cell + 1] = UNTOUCHED_ATTR;
  }
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
}

Cell at(int row, int col) {
  const unsigned char* p = screenaddr + 2 * (row * SCREEN_COLS + col);
  return {p[0], p[1]};
}

bool painted(int row, int col) {
  const Cell c = at(row, col);
  return c.ch != UNTOUCHED_CH || c.attr != UNTOUCHED_ATTR;
}

// How far an image reaches when nothing clips it: the screen buffer drops
// cells past its end, so a stray row below the screen, or a row that runs
// on past column 79, only shows up on a canvas without edges.
struct Reach {
  int last_row;  // -1 when nothing is painted
  int widest;    // most cells painted from a line start
};

Reach reach(const unsigned char* image, unsigned length) {
  Reach r{-1, 0};
  int line = 0;
  int col = 0;
  auto cells = [&](int n) {
    col += n;
    if (n > 0 && line > r.last_row) r.last_row = line;
    if (col > r.widest) r.widest = col;
  };
  for (unsigned i = 0; i < length;) {
    const unsigned char b = image[i++];
    if (b >= crunch_code::FIRST_CHARACTER) {
      cells(1);
    } else if (b == crunch_code::NEW_LINE) {
      ++line;
      col = 0;
    } else if (b == crunch_code::SPACE_RUN && i < length) {
      cells(image[i++] + 1);
    } else if (b == crunch_code::CHAR_RUN && i + 1 < length) {
      cells(image[i] + 1);
      i += 2;
    }
  }
  return r;
}

struct PageCase {
  const char* name;
  int prompt_row;
};

// Every page of the run, in the order of display, with its prompt row.
constexpr PageCase PAGES[] = {
    {"OPEN", 23},    {"INTRO", 23},  {"TOPICS1", NONE}, {"TOPICS2", NONE}, {"DISCLAIMER", 24},
    {"_1A", 24},     {"_1B", NONE},  {"_2A", 24},       {"_2B", NONE},     {"_3A", 24},
    {"_3B", NONE},   {"_4A", 24},    {"_4B", NONE},     {"_5A", 24},       {"_5B", NONE},
    {"MEMLIST", 24}, {"THANKS", 23}, {"CLOSE", 23},
};

// Failures name the page rather than dump the case's bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class EveryPage : public testing::TestWithParam<PageCase> {};

TEST_P(EveryPage, IsBuiltWithItsPromptRow) {
  const PageImage* page = find_page(GetParam().name);
  ASSERT_NE(page, nullptr) << GetParam().name << " is not in the catalogue";
  EXPECT_EQ(page->prompt_row, GetParam().prompt_row);
  EXPECT_GT(page->length, 0u);
}

TEST_P(EveryPage, IsWellFormedAndStaysOnTheScreen) {
  const PageImage* page = find_page(GetParam().name);
  ASSERT_NE(page, nullptr) << GetParam().name << " is not in the catalogue";
  const Reach r = reach(page->data, page->length);
  EXPECT_GE(r.last_row, 0) << "paints nothing";
  EXPECT_LE(r.last_row, SCREEN_ROWS - 1) << "paints below the screen";
  EXPECT_LE(r.widest, SCREEN_COLS) << "a row runs past column 79";
  ImageProblem problem{};
  EXPECT_TRUE(check_crunched_image(page->data, page->length, &problem)) << problem.message;
}

// The prompt stands on the cleared background. Pages prompted on row 23
// keep the whole row clear; on row 24 only the foot of the section
// introduction figure (columns 0-16) may stand beside the prompt.
std::vector<PageCase> prompted_pages() {
  std::vector<PageCase> prompted;
  for (const PageCase& c : PAGES) {
    if (c.prompt_row != NONE) prompted.push_back(c);
  }
  return prompted;
}

class PromptedPage : public testing::TestWithParam<PageCase> {};

TEST_P(PromptedPage, LeavesThePromptRowClear) {
  const PageCase c = GetParam();
  const PageImage* page = find_page(c.name);
  ASSERT_NE(page, nullptr) << c.name << " is not in the catalogue";
  paint(*page);
  const int first_clear = c.prompt_row == 23 ? 0 : 17;
  for (int col = first_clear; col < SCREEN_COLS; ++col) {
    EXPECT_FALSE(painted(c.prompt_row, col)) << "row " << c.prompt_row << " column " << col;
  }
}

// Test names can't start with "_": the section pages go by "S_1A" and so on.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& page) {
  return std::string(page.param.name[0] == '_' ? "S" : "") + page.param.name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryPage, testing::ValuesIn(PAGES), case_name<PageCase>);
INSTANTIATE_TEST_SUITE_P(Catalogue, PromptedPage, testing::ValuesIn(prompted_pages()),
                         case_name<PageCase>);

TEST(Catalogue, HoldsExactlyTheEighteenPages) {
  EXPECT_EQ(PAGE_IMAGE_COUNT, 18);
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    bool known = false;
    for (const PageCase& c : PAGES) known = known || std::string(c.name) == PAGE_IMAGES[i].name;
    EXPECT_TRUE(known) << PAGE_IMAGES[i].name << " is not a page of the run";
  }
}

// ---- Ballot forms -------------------------------------------------------

constexpr unsigned char WHITE = 0x0F;
constexpr unsigned char LIGHT_GREY = 0x07;
constexpr unsigned char DARK_GREY = 0x08;
constexpr unsigned char RED = 0x04;

constexpr int FIELD_ROW = 6;
constexpr int FIELD_ROWS = 5;
constexpr int FIELD_LEN = 31;

struct Column {
  int first;    // the column's first screen column (place numbers from here)
  int point;    // the place number's point
  int bracket;  // "[", the field follows it, then "]"
};
constexpr Column LEFT{0, 3, 5};
constexpr Column RIGHT{38, 43, 45};

struct FormCase {
  const char* name;
  const char* right_places[FIELD_ROWS];
};

constexpr const char* FIRST_FIVE[FIELD_ROWS] = {"I", "II", "III", "IV", "V"};

constexpr FormCase FORMS[] = {
    {"_1B", {"I", "II", "III", "IV", "V"}}, {"_2B", {"I", "II", "III", "IV", "V"}},
    {"_3B", {"I", "II", "III", "IV", "V"}}, {"_4B", {"VI", "VII", "VIII", "IX", "X"}},
    {"_5B", {"I", "II", "III", "IV", "V"}},
};

// I. and V. stand out in white, II. and IV. in light grey, III. recedes
// into dark grey; the same for VI. to X.
unsigned char numeral_attr(const std::string& place) {
  if (place == "I" || place == "V" || place == "VI" || place == "X") return WHITE;
  if (place == "III" || place == "VIII") return DARK_GREY;
  return LIGHT_GREY;
}

void expect_place_and_field(int row, const Column& c, const std::string& place) {
  const int numeral = c.point - static_cast<int>(place.size());
  for (int col = c.first; col < numeral; ++col) {
    EXPECT_TRUE(painted(row, col) && at(row, col).ch == ' ') << "row " << row << " col " << col;
  }
  for (int k = 0; k < static_cast<int>(place.size()); ++k) {
    const Cell cell = at(row, numeral + k);
    EXPECT_EQ(cell.ch, place[k]) << "row " << row << " col " << numeral + k;
    EXPECT_EQ(cell.attr, numeral_attr(place)) << "row " << row << " col " << numeral + k;
  }
  EXPECT_EQ(at(row, c.point).ch, '.') << "row " << row;
  EXPECT_EQ(at(row, c.point).attr, DARK_GREY) << "row " << row;
  EXPECT_TRUE(painted(row, c.point + 1) && at(row, c.point + 1).ch == ' ') << "row " << row;

  const Cell open = at(row, c.bracket);
  const Cell close = at(row, c.bracket + FIELD_LEN + 1);
  EXPECT_EQ(open.ch, '[') << "row " << row;
  EXPECT_EQ(open.attr, LIGHT_GREY) << "row " << row;
  EXPECT_EQ(close.ch, ']') << "row " << row;
  EXPECT_EQ(close.attr, LIGHT_GREY) << "row " << row;
  for (int col = c.bracket + 1; col <= c.bracket + FIELD_LEN; ++col) {
    EXPECT_EQ(at(row, col).ch, 0xFA) << "row " << row << " col " << col;
    EXPECT_EQ(at(row, col).attr, DARK_GREY) << "row " << row << " col " << col;
  }
}

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class BallotForm : public testing::TestWithParam<FormCase> {};

TEST_P(BallotForm, DrawsPlacesBracketsAndFieldsWhereTheEditorWrites) {
  const PageImage* page = find_page(GetParam().name);
  ASSERT_NE(page, nullptr) << GetParam().name << " is not in the catalogue";
  paint(*page);
  for (int i = 0; i < FIELD_ROWS; ++i) {
    const int row = FIELD_ROW + i;
    expect_place_and_field(row, LEFT, FIRST_FIVE[i]);
    expect_place_and_field(row, RIGHT, GetParam().right_places[i]);
    EXPECT_FALSE(painted(row, 78)) << "row " << row;
    EXPECT_FALSE(painted(row, 79)) << "row " << row;
  }
}

TEST_P(BallotForm, LeavesTheRowsAroundTheFieldsBlank) {
  const PageImage* page = find_page(GetParam().name);
  ASSERT_NE(page, nullptr) << GetParam().name << " is not in the catalogue";
  paint(*page);
  for (int row : {0, 1, 2, 3, 5, 11}) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      EXPECT_FALSE(painted(row, col)) << "row " << row << " col " << col;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BallotForm, testing::ValuesIn(FORMS), case_name<FormCase>);

// ---- Category page marks ------------------------------------------------

struct MarkCase {
  const char* name;
  int row;
  const char* word;
  unsigned char arrow;
};

constexpr MarkCase MARKS[] = {
    {"TOPICS1", 24, "More", 0x19},
    {"TOPICS2", 0, "Less", 0x18},
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class CategoryPage : public testing::TestWithParam<MarkCase> {};

TEST_P(CategoryPage, ShowsTheWayToTheOtherPage) {
  const MarkCase m = GetParam();
  const PageImage* page = find_page(m.name);
  ASSERT_NE(page, nullptr) << m.name << " is not in the catalogue";
  paint(*page);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(at(m.row, 73 + k).ch, m.word[k]) << "column " << 73 + k;
    EXPECT_EQ(at(m.row, 73 + k).attr, 0x0E) << "column " << 73 + k;
  }
  const Cell arrow = at(m.row, 78);
  EXPECT_EQ(arrow.ch, m.arrow);
  EXPECT_EQ(arrow.attr, RED) << "the arrow is red, colour 4, not light red";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CategoryPage, testing::ValuesIn(MARKS), case_name<MarkCase>);

// An entry's label, padded to five characters, and the dash in column 5
// are one white word; the description follows from column 7.
struct EntryCase {
  const char* page;
  int row;
  const char* label;  // as padded on the page
};

constexpr EntryCase ENTRIES[] = {
    {"TOPICS1", 13, "Ansi "}, {"TOPICS1", 16, "Vga  "}, {"TOPICS1", 19, "Rip  "},
    {"TOPICS1", 22, "Lit  "}, {"TOPICS2", 2, "Ascii"},  {"TOPICS2", 5, "Best "},
    {"TOPICS2", 8, "Synic"},  {"TOPICS2", 11, "BOT  "}, {"TOPICS2", 14, "Grou "},
    {"TOPICS2", 17, "Nice "},
};

TEST(CategoryPage, EveryEntryLabelAndItsDashAreWhite) {
  for (const EntryCase& e : ENTRIES) {
    const PageImage* page = find_page(e.page);
    ASSERT_NE(page, nullptr) << e.page << " is not in the catalogue";
    paint(*page);
    for (int col = 0; col <= 5; ++col) {
      const Cell cell = at(e.row, col);
      EXPECT_EQ(cell.ch, col < 5 ? e.label[col] : '-')
          << e.page << " row " << e.row << " col " << col;
      if (cell.ch != ' ') {
        EXPECT_EQ(cell.attr, WHITE) << e.page << " row " << e.row << " col " << col;
      }
    }
    EXPECT_EQ(at(e.row, 6).ch, ' ') << e.page << " row " << e.row;
    EXPECT_NE(at(e.row, 7).ch, ' ')
        << e.page << " row " << e.row << ": the description starts at column 7";
  }
}

// ---- Helpers' logo -------------------------------------------------------

// MEMLIST's logo (rows 0-7) is drawn in blues and greys alone, and uses both.
TEST(HelpersPage, LogoIsInBluesAndGreys) {
  const PageImage* page = find_page("MEMLIST");
  ASSERT_NE(page, nullptr);
  paint(*page);
  auto blue = [](int c) { return c == 0x1 || c == 0x9; };
  auto grey = [](int c) { return c == 0x7 || c == 0x8 || c == 0xF; };
  bool blues = false;
  bool greys = false;
  for (int row = 0; row <= 7; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      if (!painted(row, col)) continue;
      const Cell cell = at(row, col);
      const int fg = cell.attr & 0x0F;
      const int bg = (cell.attr >> 4) & 0x07;
      const bool ink = cell.ch != ' ' && cell.ch != 0x00 && cell.ch != 0xFF;
      if (ink) {
        EXPECT_TRUE(blue(fg) || grey(fg)) << "row " << row << " col " << col << " ink " << fg;
        blues = blues || blue(fg);
        greys = greys || grey(fg);
      }
      EXPECT_TRUE(bg == 0 || blue(bg) || grey(bg))
          << "row " << row << " col " << col << " paper " << bg;
      EXPECT_EQ(cell.attr & 0x80, 0) << "row " << row << " col " << col;
    }
  EXPECT_TRUE(blues) << "no blue in the logo";
  EXPECT_TRUE(greys) << "no grey in the logo";
}

}  // namespace
