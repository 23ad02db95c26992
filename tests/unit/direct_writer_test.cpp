#include <gtest/gtest.h>

#include <string>

#include "console/conio.h"
#include "console/video.h"
#include "screen/color_prn.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"

namespace {

constexpr unsigned char FILL = '#';
constexpr unsigned char FILL_ATTR = 0x5A;

struct QWriteCase {
  const char* text;
  int row, col;
  int first_index;  // first cell written, -1 for none
  int cells;
};

TEST(QWrite, PositionsAreOneCellIndex) {
  bios_equipment_word = 0x0020;
  screen_type();
  const QWriteCase cases[] = {
      {"abc", 24, 79, 1999, 1},  // the last cell and nothing more
      {"abcde", 0, 78, 78, 5},   // runs on into row 1
      {"abc", 25, 0, -1, 0},    {"abc", -1, 5, -1, 0},
      {"", 3, 3, -1, 0},        {"abc", 1, -80, 0, 3},  // index 0
      {"abc", -1, 100, 20, 3},                          // index 20
      {"\r\n", 5, 0, 400, 2},                           // control bytes are stored as characters
  };
  for (const QWriteCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.row) + "," +
                 std::to_string(c.col));
    fill_screen(FILL, FILL_ATTR);
    q_write(c.text, static_cast<signed char>(c.row), static_cast<signed char>(c.col), 0x1C);
    EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), c.cells);
    for (int i = 0; i < c.cells; ++i) {
      EXPECT_EQ(screenaddr[2 * (c.first_index + i)], static_cast<unsigned char>(c.text[i]));
      EXPECT_EQ(screenaddr[2 * (c.first_index + i) + 1], 0x1C);
    }
  }
}

TEST(QWrite, LeavesTheConsoleAlone) {
  script_reset();
  screen_type();
  gotoxy(10, 5);
  textattr(0x4E);
  q_write("Press any key...", 23, 32, 8);
  EXPECT_EQ(wherex(), 10);
  EXPECT_EQ(wherey(), 5);
  EXPECT_EQ(console.attr, 0x4E);
  EXPECT_EQ(cell_text(23, 32, 16), "Press any key...");
  EXPECT_EQ(cell_attr(23, 47), 8);
}

TEST(ScreenType, EquipmentWordPicksTheSegment) {
  const struct {
    std::uint16_t word;
    std::uint16_t segment;
  } cases[] = {
      {0x0030, 0xB000}, {0xFFFF, 0xB000}, {0x0020, 0xB800}, {0x0010, 0xB800}, {0x0000, 0xB800}};
  for (const auto& c : cases) {
    bios_equipment_word = c.word;
    screen_type();
    EXPECT_EQ(scr_mem_area, c.segment) << std::hex << c.word;
  }
  // On a monochrome adapter q_write goes to its buffer, not the colour one.
  bios_equipment_word = 0x0030;
  screen_type();
  fill_screen(FILL, FILL_ATTR);
  q_write("m", 0, 0, 7);
  EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), 0);
  EXPECT_EQ(video_segment(MONO_SEGMENT)[0], 'm');
  bios_equipment_word = 0x0021;
  screen_type();
}

TEST(ScreenType, AMonochromeAdapterShowsItsTextOnTheOneScreen) {
  use_monochrome_adapter(true);
  EXPECT_EQ(biosequip() & 0x30, 0x30);
  screen_type();
  EXPECT_EQ(scr_mem_area, 0xB000);
  fill_screen(FILL, FILL_ATTR);
  q_write("Press", 23, 32, 8);
  EXPECT_EQ(cell_text(23, 32, 5), "Press");
  use_monochrome_adapter(false);
  EXPECT_EQ(biosequip() & 0x30, 0x20);
  screen_type();
  EXPECT_EQ(scr_mem_area, 0xB800);
}

struct PrnCase {
  const char* text;
  int start_attr;
  std::string shown;       // characters printed from (1,1)
  std::vector<int> attrs;  // attribute of each shown character
  int final_attr;
};

TEST(ColorPrn, PipeCodes) {
  const PrnCase cases[] = {
      {"|15D|09one.", 0x07, "Done.", {0x0F, 0x09, 0x09, 0x09, 0x09}, 0x09},
      {"||12x", 0x07, "2x", {0x00, 0x00}, 0x00},  // "|1" reads as 0, then "2" prints
      {"ab|", 0x07, "ab", {0x07, 0x07}, 0x00},    // a final bar sets black
      {"ab|4", 0x07, "ab", {0x07, 0x07}, 0x04},   // bar and one digit
      {"| 5x", 0x07, "x", {0x05}, 0x05},          // a leading blank is skipped
      {"|20x", 0x07, "x", {0x04}, 0x04},          // 20 mod 16
      {"|14x", 0x47, "x", {0x4E}, 0x4E},          // background stays
      {"a\r\nb", 0x07, "a", {0x07}, 0x07},        // line breaks go to putch
  };
  for (const PrnCase& c : cases) {
    SCOPED_TRACE(c.text);
    script_reset();
    textattr(c.start_attr);
    color_prn(c.text);
    EXPECT_EQ(cell_text(0, 0, static_cast<int>(c.shown.size())), c.shown);
    for (std::size_t i = 0; i < c.attrs.size(); ++i)
      EXPECT_EQ(cell_attr(0, static_cast<int>(i)), c.attrs[i]) << i;
    EXPECT_EQ(console.attr, c.final_attr);
  }
  // The line break case put "b" at the start of row 2.
  EXPECT_EQ(cell_char(1, 0), 'b');
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 2);
}

}  // namespace
