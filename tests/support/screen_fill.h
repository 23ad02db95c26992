// Reading the emulated screen in 0-based (row, column) terms, and filling
// it so that tests can tell painted cells from untouched ones.
#pragma once

#include <string>

#include "console/video.h"

inline unsigned char cell_char(int row, int col) { return screenaddr[2 * (row * SCREEN_COLS + col)]; }
inline unsigned char cell_attr(int row, int col) { return screenaddr[2 * (row * SCREEN_COLS + col) + 1]; }

// The characters of `count` cells from (row, col), running on across rows.
inline std::string cell_text(int row, int col, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(screenaddr[2 * (row * SCREEN_COLS + col + i)]);
  return s;
}

inline void fill_screen(unsigned char ch, unsigned char attr) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    screenaddr[2 * i] = ch;
    screenaddr[2 * i + 1] = attr;
  }
}

// Cells that differ from the fill.
inline int cells_changed_from(unsigned char ch, unsigned char attr) {
  int n = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i)
    if (screenaddr[2 * i] != ch || screenaddr[2 * i + 1] != attr) ++n;
  return n;
}
