// The screen a page must give: what the program shows after painting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/screen_page.h"
#include "console/video.h"
#include "screen/uncrunch.h"

// Cleared in `attr`, the image painted whole, and "Press any key..." at the
// prompt row (-1: none). Paints on the screen and gives it back as it was.
inline std::vector<unsigned char> page_on_cleared_screen(const unsigned char* image,
                                                         std::size_t length, int prompt_row,
                                                         int attr = 0x07) {
  const std::vector<unsigned char> saved(screenaddr, screenaddr + SCREEN_BYTES);
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    screenaddr[2 * i] = ' ';
    screenaddr[2 * i + 1] = static_cast<unsigned char>(attr);
  }
  uncrunch(image, screenaddr, static_cast<std::uint16_t>(length));
  if (prompt_row >= 0) {
    for (int i = 0; i < PROMPT_LENGTH; ++i) {
      unsigned char* cell = screenaddr + 2 * (prompt_row * SCREEN_COLS + PROMPT_COLUMN + i);
      cell[0] = static_cast<unsigned char>(PROMPT_TEXT[i]);
      cell[1] = PROMPT_ATTR;
    }
  }
  std::vector<unsigned char> painted(screenaddr, screenaddr + SCREEN_BYTES);
  std::memcpy(screenaddr, saved.data(), SCREEN_BYTES);
  return painted;
}
