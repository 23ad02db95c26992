// .ans: code page 437 bytes and colour escapes, 80 columns to a row, then
// SAUCE saying an ANSI file of 80 x 25.
#include <cstring>

#include "art/art_formats.h"
#include "art/sauce.h"

namespace {

constexpr int DEFAULT_ATTR = 0x07;  // what a viewer starts in, and ESC[0m gives
constexpr int NO_ATTR = -1;

// ANSI numbers its colours red-green-blue, the PC blue-green-red.
constexpr unsigned char ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Glyphs whose bytes ANSI viewers act on (tab, line feed, carriage return,
// end of file, escape) or drop (0), and what is written in their place.
struct Lookalike {
  unsigned char glyph;
  unsigned char shown;
};
constexpr Lookalike LOOKALIKES[] = {
    {0x00, 0x20}, {0x09, 'o'}, {0x0A, 0x08}, {0x0D, 0x0E}, {0x1A, 0x10}, {0x1B, 0x11},
};

void put_text(std::vector<unsigned char>& out, const char* s) {
  while (*s) out.push_back(static_cast<unsigned char>(*s++));
}

// A full reset first, so bold and blink never linger from the cell before.
void put_colour(std::vector<unsigned char>& out, int attr) {
  put_text(out, "\x1b[0");
  if (attr & 0x08) put_text(out, ";1");
  if (attr & 0x80) put_text(out, ";5");
  const char colours[] = {';', '3', static_cast<char>('0' + ANSI_COLOUR[attr & 7]),
                          ';', '4', static_cast<char>('0' + ANSI_COLOUR[(attr >> 4) & 7]),
                          'm', '\0'};
  put_text(out, colours);
}

unsigned char shown_glyph(unsigned char glyph) {
  for (const Lookalike& l : LOOKALIKES)
    if (l.glyph == glyph) return l.shown;
  return glyph;
}

// A reader starts on a cleared screen, so cleared cells at the end of a
// row need not be written; every other cell is, so that it reads back
// exactly.
bool is_cleared(const unsigned char* cell) { return cell[0] == ' ' && cell[1] == DEFAULT_ATTR; }

}  // namespace

std::vector<unsigned char> write_ansi_file(const ArtImage& image) {
  std::vector<unsigned char> out;
  int attr = NO_ATTR;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const unsigned char* line = image.cells + row * SCREEN_COLS * 2;
    // The last row is written whole, so that viewers show all 25 rows.
    int end = SCREEN_COLS;
    if (row < SCREEN_ROWS - 1)
      while (end > 0 && is_cleared(line + 2 * (end - 1))) --end;
    for (int col = 0; col < end; ++col) {
      const unsigned char* cell = line + 2 * col;
      if (cell[1] != attr) {
        attr = cell[1];
        put_colour(out, attr);
      }
      out.push_back(shown_glyph(cell[0]));
    }
    // A full row wraps by itself; a line break after it would skip a row.
    if (end < SCREEN_COLS) {
      // Reset first: a terminal that scrolls fills the new row with the
      // current background.
      if (attr != DEFAULT_ATTR && attr != NO_ATTR) {
        put_text(out, "\x1b[0m");
        attr = DEFAULT_ATTR;
      }
      put_text(out, "\r\n");
    }
  }
  put_text(out, "\x1b[0m");
  SauceRecord record{};
  record.info = image.info;
  record.data_type = sauce::DATA_CHARACTER;
  record.file_type = sauce::FILE_ANSI;
  record.tinfo[0] = SCREEN_COLS;
  record.tinfo[1] = SCREEN_ROWS;
  std::memcpy(record.font, sauce::FONT_VGA, sizeof sauce::FONT_VGA);
  append_sauce(out, record);
  return out;
}
