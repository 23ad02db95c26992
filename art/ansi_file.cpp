// .ans: code page 437 bytes and colour escapes, 80 columns to a row, then
// SAUCE saying an ANSI file of 80 x 25.
#include <cstdio>
#include <cstring>

#include "art/art_formats.h"
#include "art/sauce.h"

namespace {

constexpr int DEFAULT_ATTR = CLEARED_ATTR;  // what a viewer starts in, and ESC[0m gives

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

// ESC[ROW;COLUMNH, 0-based in.
void put_position(std::vector<unsigned char>& out, int row, int col) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, col + 1);
  put_text(out, text);
}

// Bytes a terminal acts on or drops in place of showing a glyph, where DOS
// shows the glyph.
bool is_control_glyph(unsigned char glyph) { return glyph < 0x20 || glyph == 0x7F; }

// ANSI.SYS's own mode 7, wrap at the end of a line; terminals of today
// don't know the '=' and leave it.
constexpr char DOS_WRAP_OFF[] = "\x1b[=7l";
constexpr char DOS_WRAP_ON[] = "\x1b[=7h";

}  // namespace

// A reader starts on a cleared screen, so cleared cells at the end of a
// row need not be written; every other cell is, so that it reads back
// exactly. DOS and a terminal of today differ after a row's last column:
// DOS is on the next row at once, a terminal only at the next glyph. So a
// row after a full one starts at its place, given outright, and so does
// the cell after one whose glyph is a control code to a terminal (which
// gets the cell's blank first, so its colours show).
std::vector<unsigned char> write_ansi_file(const ArtImage& image) {
  std::vector<unsigned char> out;
  // Catted to a terminal, the page starts on a clear screen at its top.
  put_text(out, "\x1b[0m\x1b[2J\x1b[H");
  int attr = DEFAULT_ATTR;
  bool placed = true;  // the cursor is where the next cell goes, in DOS and in a terminal alike
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const unsigned char* line = image.cells + row * SCREEN_COLS * 2;
    const bool last_row = row == SCREEN_ROWS - 1;
    int end = SCREEN_COLS;
    while (end > 0 && is_cleared(line + 2 * (end - 1))) --end;
    // The last row is written to its 79th cell at least, so that viewers
    // show all 25 rows; its last cell only when it shows something, since
    // DOS scrolls the screen after it.
    if (last_row && end < SCREEN_COLS - 1) end = SCREEN_COLS - 1;
    if (!placed) put_position(out, row, 0);
    placed = true;
    for (int col = 0; col < end; ++col) {
      const unsigned char* cell = line + 2 * col;
      if (!placed) put_position(out, row, col);
      placed = true;
      if (cell[1] != attr) {
        attr = cell[1];
        put_colour(out, attr);
      }
      const unsigned char glyph = shown_glyph(cell[0]);
      const bool bottom_right = last_row && col == SCREEN_COLS - 1;
      if (bottom_right) put_text(out, DOS_WRAP_OFF);
      if (is_control_glyph(glyph)) {
        out.push_back(' ');
        put_position(out, row, col);
        placed = false;
      }
      out.push_back(glyph);
      if (bottom_right) put_text(out, DOS_WRAP_ON);
    }
    if (end == SCREEN_COLS) {
      placed = false;
    } else if (!last_row) {
      // Reset first: a terminal that scrolls fills the new row with the
      // current background.
      if (attr != DEFAULT_ATTR) {
        put_text(out, "\x1b[0m");
        attr = DEFAULT_ATTR;
      }
      // CR LF leaves both at the next row's start, even after a control
      // glyph that one of them stepped over.
      put_text(out, "\r\n");
      placed = true;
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
