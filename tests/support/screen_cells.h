// Reading the emulated text screen back in tests: in console coordinates
// (column 1-80, row 1-25) from any copy of the screen, or in the direct
// writer's 0-based (row, column) from the screen itself; and filling it so
// that tests can tell painted cells from untouched ones.
#pragma once

#include <string>
#include <vector>

#include "console/video.h"

inline const unsigned char* screen_cell(const unsigned char* screen, int x, int y) {
  return screen + 2 * ((y - 1) * SCREEN_COLS + (x - 1));
}

// The characters of `count` cells from (x, y) on.
inline std::string cells_text(const unsigned char* screen, int x, int y, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(screen_cell(screen, x + i, y)[0]);
  return text;
}

// The attributes of `count` cells from (x, y) on.
inline std::vector<int> cells_attrs(const unsigned char* screen, int x, int y, int count) {
  std::vector<int> attrs;
  for (int i = 0; i < count; ++i) attrs.push_back(screen_cell(screen, x + i, y)[1]);
  return attrs;
}

// A whole row, trailing blanks dropped.
inline std::string row_text(const unsigned char* screen, int y) {
  std::string text = cells_text(screen, 1, y, SCREEN_COLS);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The screen itself, 0-based (row, column).
inline unsigned char cell_char(int row, int col) {
  return screenaddr[2 * (row * SCREEN_COLS + col)];
}
inline unsigned char cell_attr(int row, int col) {
  return screenaddr[2 * (row * SCREEN_COLS + col) + 1];
}

// The characters of `count` cells from (row, col), running on across rows.
inline std::string cell_text(int row, int col, int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += static_cast<char>(screenaddr[2 * (row * SCREEN_COLS + col + i)]);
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
