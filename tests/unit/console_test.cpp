#include <gtest/gtest.h>

#include "console/conio.h"
#include "console/device.h"
#include "console/video.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { script_reset(); }
};

TEST_F(Console, ClrscrBlanksInTheCurrentAttribute) {
  textattr(0x1F);
  gotoxy(40, 12);
  clrscr();
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  EXPECT_EQ(cells_changed_from(' ', 0x1F), 0);
}

TEST_F(Console, GotoxyIgnoresPositionsOutsideTheWindow) {
  gotoxy(5, 6);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) gotoxy(x, y);
  EXPECT_EQ(wherex(), 5);
  EXPECT_EQ(wherey(), 6);
  gotoxy(80, 25);
  EXPECT_EQ(wherex(), 80);
  EXPECT_EQ(wherey(), 25);
}

TEST_F(Console, TextcolorKeepsTheBackground) {
  textattr(0x47);
  textcolor(0x8E);  // blink and yellow
  EXPECT_EQ(console.attr, 0xCE);
  textcolor(0x12);  // only bits 0-3 and 7 count
  EXPECT_EQ(console.attr, 0x42);
}

TEST_F(Console, PutchControlCharacters) {
  gotoxy(5, 3);
  cputs("ab\bX");  // backspace moves left, erases nothing
  EXPECT_EQ(cell_text(2, 4, 2), "aX");
  cputs("\n");  // line feed keeps the column
  EXPECT_EQ(wherex(), 7);
  EXPECT_EQ(wherey(), 4);
  cputs("\r");
  EXPECT_EQ(wherex(), 1);
  gotoxy(1, 1);
  cputs("\b");  // not past column 1
  EXPECT_EQ(wherex(), 1);
  cputs("\a");
  EXPECT_EQ(console.bells, 1);
  EXPECT_EQ(cell_char(0, 0), ' ');  // the bell shows nothing
  putch(0);
  putch(0x19);
  EXPECT_EQ(cell_char(0, 0), 0x00);  // every other byte is a glyph
  EXPECT_EQ(cell_char(0, 1), 0x19);
}

TEST_F(Console, OutputWrapsAndScrolls) {
  textattr(0x1E);
  gotoxy(80, 24);
  cputs("ab");
  EXPECT_EQ(cell_char(23, 79), 'a');
  EXPECT_EQ(cell_char(24, 0), 'b');
  gotoxy(1, 1);
  cputs("top");
  gotoxy(1, 25);
  cprintf("%s\r\n", "last");
  // Everything moved up a row; the new bottom row is blank in the attribute.
  EXPECT_EQ(cell_text(23, 0, 4), "last");
  EXPECT_EQ(cell_char(22, 79), 'a');
  EXPECT_NE(cell_text(0, 0, 3), "top");
  EXPECT_EQ(cell_char(24, 0), ' ');
  EXPECT_EQ(cell_attr(24, 0), 0x1E);
  EXPECT_EQ(wherey(), 25);
}

TEST_F(Console, DosPrintfEndsLinesWithCarriageReturn) {
  gotoxy(10, 3);
  dos::printf("\n\n");
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 5);
}

TEST_F(Console, GetchSplitsExtendedKeysAndPresentsFirst) {
  script_keys({'a', extended(pc_key::UP), pc_key::ESC});
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(getch(), 27);
  // The second code comes without a new wait, so without a new update.
  EXPECT_EQ(script_presents(), 3);
}

TEST_F(Console, CursorShapes) {
  for (int shape : {NOCURSOR, SOLIDCURSOR, NORMALCURSOR}) {
    _setcursortype(shape);
    EXPECT_EQ(console.cursor_shape, shape);
  }
}

}  // namespace
