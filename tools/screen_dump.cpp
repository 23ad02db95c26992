#include "tools/screen_dump.h"

#include <cstring>
#include <ctime>

namespace {

constexpr unsigned char END_OF_FILE = 0x1A;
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

struct Writer {
  unsigned char* out;
  std::size_t length;
};

void put(Writer& w, unsigned char b) { w.out[w.length++] = b; }

void put_text(Writer& w, const char* s) {
  while (*s) put(w, static_cast<unsigned char>(*s++));
}

// A full reset first, so bold and blink never linger from the cell before.
void put_colour(Writer& w, int attr) {
  char sgr[16] = "\x1b[0";
  std::size_t n = 3;
  if (attr & 0x08) sgr[n++] = ';', sgr[n++] = '1';
  if (attr & 0x80) sgr[n++] = ';', sgr[n++] = '5';
  sgr[n++] = ';', sgr[n++] = '3', sgr[n++] = static_cast<char>('0' + ANSI_COLOUR[attr & 7]);
  sgr[n++] = ';', sgr[n++] = '4', sgr[n++] = static_cast<char>('0' + ANSI_COLOUR[(attr >> 4) & 7]);
  sgr[n++] = 'm';
  sgr[n] = '\0';
  put_text(w, sgr);
}

unsigned char shown_glyph(unsigned char glyph) {
  for (const Lookalike& l : LOOKALIKES)
    if (l.glyph == glyph) return l.shown;
  return glyph;
}

// A blank on black looks the same as no cell at all.
bool looks_empty(const unsigned char* cell) {
  const bool blank = cell[0] == 0x20 || cell[0] == 0x00 || cell[0] == 0xFF;
  return blank && (cell[1] & 0xF0) == 0;
}

void put_field(Writer& w, const char* text, std::size_t size) {
  std::size_t n = text ? std::strlen(text) : 0;
  for (std::size_t i = 0; i < size; ++i) put(w, i < n ? static_cast<unsigned char>(text[i]) : ' ');
}

void put_number(Writer& w, unsigned long value, int bytes) {
  for (int i = 0; i < bytes; ++i) put(w, static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// The SAUCE record: a character file, ANSI, 80 columns by 25 rows.
void put_sauce(Writer& w, std::size_t file_size, const char* title, const char* date) {
  put_text(w, "SAUCE00");
  put_field(w, title, 35);
  put_field(w, "", 20);  // author
  put_field(w, "", 20);  // group
  put_field(w, date, 8);
  put_number(w, static_cast<unsigned long>(file_size), 4);
  put(w, 1);  // data type: character
  put(w, 1);  // file type: ANSI
  put_number(w, SCREEN_COLS, 2);
  put_number(w, SCREEN_ROWS, 2);
  put_number(w, 0, 4);  // no further type information
  put(w, 0);            // no comment lines
  put(w, 0);            // flags: bit 7 blinks
  const char font[22] = "IBM VGA";
  for (char c : font) put(w, static_cast<unsigned char>(c));
}

}  // namespace

void clear_cells(unsigned char* cells) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    cells[2 * i] = CLEARED_CHAR;
    cells[2 * i + 1] = CLEARED_ATTR;
  }
}

std::size_t screen_to_ansi(const unsigned char* cells, const char* title, const char* date,
                           unsigned char* out) {
  Writer w{out, 0};
  int attr = NO_ATTR;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const unsigned char* line = cells + row * SCREEN_COLS * 2;
    // The last row is written whole, so that viewers show all 25 rows.
    int end = SCREEN_COLS;
    if (row < SCREEN_ROWS - 1)
      while (end > 0 && looks_empty(line + 2 * (end - 1))) --end;
    for (int col = 0; col < end; ++col) {
      const unsigned char* cell = line + 2 * col;
      if (cell[1] != attr) {
        attr = cell[1];
        put_colour(w, attr);
      }
      put(w, shown_glyph(cell[0]));
    }
    // A full row wraps by itself; a line break after it would skip a row.
    if (end < SCREEN_COLS) {
      // Reset first: a terminal that scrolls fills the new row with the
      // current background.
      if (attr != DEFAULT_ATTR && attr != NO_ATTR) {
        put_text(w, "\x1b[0m");
        attr = DEFAULT_ATTR;
      }
      put(w, '\r');
      put(w, '\n');
    }
  }
  put_text(w, "\x1b[0m");
  const std::size_t file_size = w.length;
  put(w, END_OF_FILE);
  put_sauce(w, file_size, title, date);
  return w.length;
}

SauceDate sauce_date_today() {
  SauceDate d = {"00000000"};
  const std::time_t now = std::time(nullptr);
  if (const std::tm* t = std::localtime(&now)) std::strftime(d.date, sizeof d.date, "%Y%m%d", t);
  return d;
}
