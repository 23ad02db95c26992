/*
 * Checks uncrunch, which expands a compressed screen image of characters and control codes into
 * cells of screen memory. decode fills the screen with a known cell and then expands the image, so
 * a test can compare single cells and also count how many changed. The cases cover runs, line
 * breaks, attributes, input that ends early and output past the last row.
 */
#include "screen/uncrunch.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/screen_cells.h"

namespace {

// No image may paint this character with the fill attribute, or the count of changed cells would
// come out too low.
constexpr unsigned char FILL = '#';
constexpr unsigned char FILL_ATTR = 0x5A;

void decode(const std::vector<unsigned char>& image, int dest_row = 0, int dest_col = 0,
            int length = -1) {
  fill_screen(FILL, FILL_ATTR);
  // A copy exactly as long as the image: ASan catches any read past it.
  std::vector<unsigned char> exact(image);
  // A negative length stands for the whole image, which keeps 0 free as a real length. The count
  // is 16 bits wide, so an image must stay below 65536 bytes.
  const auto n =
      static_cast<std::uint16_t>(length < 0 ? exact.size() : static_cast<std::size_t>(length));
  uncrunch(exact.data(), screenaddr + 2 * (dest_row * SCREEN_COLS + dest_col), n);
}

TEST(Uncrunch, WorkedExample) {
  // A run stores its cell count less one: 0x19, 0x02 gives three spaces and 0x1A, 0x03 gives four
  // stars. With "Hi" that makes 9 cells, and "ok" on the next row brings the total to 11.
  decode(
      {0x0E, 0x11, 0x48, 0x69, 0x19, 0x02, 0x1A, 0x03, 0x2A, 0x18, 0x0F, 0x10, 0x1B, 0x6F, 0x6B});
  EXPECT_EQ(cell_text(0, 0, 9), "Hi   ****");
  for (int c = 0; c < 9; ++c) EXPECT_EQ(cell_attr(0, c), 0x1E) << c;
  EXPECT_EQ(cell_text(1, 0, 2), "ok");
  EXPECT_EQ(cell_attr(1, 0), 0x8F);
  EXPECT_EQ(cell_attr(1, 1), 0x8F);
  EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), 11);
}

struct Painted {
  int row, col;
  unsigned char ch, attr;
};

struct Case {
  const char* what;
  std::vector<unsigned char> image;
  int length;  // -1: the whole image
  int cells_painted;
  std::vector<Painted> expect;
};

TEST(Uncrunch, TableOfCases) {
  // The line spills 5 cells into row 1, so indexes 83 and 84 land in columns 3 and 4. "new" then
  // overwrites columns 0 to 2, and the total stays at 85. Both letters are set before the two
  // leading codes are inserted, which would shift the indexes.
  std::vector<unsigned char> long_line(85, 'a');
  long_line[83] = 'Y';
  long_line[84] = 'Z';
  long_line.insert(long_line.begin(), {0x07, 0x10});
  long_line.insert(long_line.end(), {0x18, 'n', 'e', 'w'});
  // 25 line breaks lead from row 0 to row 25, one below the last.
  std::vector<unsigned char> below(25, 0x18);
  below.insert(below.end(), {'x', 'y'});

  const Case cases[] = {
      {"length 0 paints nothing", {0x41, 0x42}, 0, 0, {}},
      {"one character in the starting attribute", {0x41}, -1, 1, {{0, 0, 'A', 0x00}}},
      {"a one-cell space run", {0x19, 0x00}, -1, 1, {{0, 0, ' ', 0x00}}},
      {"a 256-cell space run", {0x19, 0xFF}, -1, 256, {{2, 79, ' ', 0x00}, {3, 15, ' ', 0x00}}},
      {"a character run paints a code as a character",
       {0x1A, 0x00, 0x19},
       -1,
       1,
       {{0, 0, 0x19, 0x00}}},
      {"blink and background keep the other bits",
       {0x0E, 0x1B, 0x13, 0x02, 'a', 0x1B, 'b'},
       -1,
       2,
       {{0, 0, 'a', 0xB2}, {0, 1, 'b', 0x32}}},
      {"0x1C-0x1F use length and do nothing", {0x1C, 0x41}, -1, 1, {{0, 0, 'A', 0x00}}},
      {"... so a length of 1 paints nothing", {0x1C, 0x41}, 1, 0, {}},
      {"an over-long line spills and the next line overlaps it",
       long_line,
       -1,
       85,
       {{0, 79, 'a', 0x07},
        {1, 0, 'n', 0x07},
        {1, 2, 'w', 0x07},
        {1, 3, 'Y', 0x07},
        {1, 4, 'Z', 0x07}}},
      {"a complete final run paints whole", {0x1A, 0x04, '*'}, -1, 5, {{0, 4, '*', 0x00}}},
      {"characters below the 25th row are dropped", below, -1, 0, {}},
      {"a space run cut off by the length", {0x41, 0x19}, -1, 1, {{0, 0, 'A', 0x00}}},
      {"a character run cut off by the length", {0x41, 0x1A, 0x03}, -1, 1, {{0, 0, 'A', 0x00}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    decode(c.image, 0, 0, c.length);
    // The count catches stray cells that the list of expected ones doesn't name.
    EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), c.cells_painted);
    for (const Painted& p : c.expect) {
      EXPECT_EQ(cell_char(p.row, p.col), p.ch) << p.row << "," << p.col;
      EXPECT_EQ(cell_attr(p.row, p.col), p.attr) << p.row << "," << p.col;
    }
  }
}

// Each line break has to return to column 10, not to column 0.
TEST(Uncrunch, DestinationColumnStartsEveryLine) {
  decode({0x07, 'a', 0x18, 'b', 0x18, 'c'}, 2, 10);
  EXPECT_EQ(cell_char(2, 10), 'a');
  EXPECT_EQ(cell_char(3, 10), 'b');
  EXPECT_EQ(cell_char(4, 10), 'c');
  EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), 3);
}

TEST(Uncrunch, NothingPastTheLastCell) {
  // From row 24, column 78: two cells land, the third and a long run vanish.
  std::vector<unsigned char> image = {0x07, 'x', 'y', 'z', 0x19, 0xFF};
  decode(image, 24, 78);
  EXPECT_EQ(cell_char(24, 78), 'x');
  EXPECT_EQ(cell_char(24, 79), 'y');
  EXPECT_EQ(cells_changed_from(FILL, FILL_ATTR), 2);
}

// The first image only changes the attribute and paints nothing. If that state outlived the call,
// the q would not come out as 0x00.
TEST(Uncrunch, EachCallStartsFresh) {
  decode({0x0C, 0x14, 0x1B});
  decode({'q'});
  EXPECT_EQ(cell_attr(0, 0), 0x00);
}

}  // namespace
