// A screen as art viewers read it: the 4000-byte cell dump as it is, or an
// ANSI file.
#pragma once

#include <cstddef>

#include "console/video.h"

// What a cleared screen holds: blanks in light grey on black.
constexpr unsigned char CLEARED_CHAR = 0x20;
constexpr unsigned char CLEARED_ATTR = 0x07;

void clear_cells(unsigned char* cells);

// The longest ANSI file: a colour escape before every cell, a line break
// after every row, the closing reset and the SAUCE record.
constexpr std::size_t ANSI_FILE_MAX = SCREEN_CELLS * (14 + 1) + SCREEN_ROWS * 2 + 4 + 1 + 128;

// Writes the SCREEN_BYTES cells as an ANSI file into `out` (room for
// ANSI_FILE_MAX bytes) and returns its length: code page 437 bytes, colour
// escapes, 80 columns to a row, then a SAUCE record with `title` and
// `date` (8 digits, CCYYMMDD). The few glyphs that ANSI viewers take as
// controls are written as look-alikes.
std::size_t screen_to_ansi(const unsigned char* cells, const char* title, const char* date,
                           unsigned char* out);

// Today's date as SAUCE writes it, CCYYMMDD.
struct SauceDate {
  char date[9];
};
SauceDate sauce_date_today();
