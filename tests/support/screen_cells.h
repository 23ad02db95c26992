// Reading the emulated text screen back in tests, in console coordinates
// (column 1-80, row 1-25).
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
