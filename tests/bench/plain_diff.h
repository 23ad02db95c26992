// The plainest diff a renderer could send, as the yardstick the renderer's
// bytes are measured against: every cell that looks different, a jump
// where the cursor is not already there, the whole pen where it changes.
#pragma once

#include <cstddef>
#include <cstdio>

#include "console/cp437.h"
#include "console/render.h"
#include "console/video.h"

struct PlainTerminal {
  bool known = false;
  unsigned char cells[SCREEN_BYTES];
  int pen = -1;
  int row = -1, col = -1;
};

inline std::size_t plain_pen_bytes(int attr, bool truecolor) {
  if (!truecolor) return 10 + ((attr & 0x80) ? 2 : 0);  // ESC [ 0 ; 3x ; 4x m
  const unsigned long f = CGA_RGB[attr & 15], b = CGA_RGB[(attr >> 4) & 7];
  char buf[128];
  return static_cast<std::size_t>(std::snprintf(
      buf, sizeof buf, "\x1b[0;38;2;%lu;%lu;%lu;48;2;%lu;%lu;%lu%sm", f >> 16, (f >> 8) & 0xFF,
      f & 0xFF, b >> 16, (b >> 8) & 0xFF, b & 0xFF, (attr & 0x80) ? ";5" : ""));
}

// The bytes that bring the terminal to `next` with the cursor at (x, y),
// 1-based; the terminal is updated to match.
inline std::size_t plain_diff(PlainTerminal* t, const unsigned char* next, int x, int y,
                              bool truecolor) {
  std::size_t n = 0;
  if (!t->known) {
    n += 7;  // ESC [ H ESC [ 2 J
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      t->cells[2 * i] = ' ';
      t->cells[2 * i + 1] = 0x07;
    }
    t->known = true;
    t->row = t->col = 0;
  }
  char buf[32];
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const unsigned char* want = next + 2 * i;
    unsigned char* shown = t->cells + 2 * i;
    const bool blank_want = want[0] == 0 || want[0] == ' ';
    const bool blank_shown = shown[0] == 0 || shown[0] == ' ';
    if ((want[0] == shown[0] && want[1] == shown[1]) ||
        (blank_want && blank_shown && (want[1] & 0x70) == (shown[1] & 0x70)))
      continue;
    const int row = i / SCREEN_COLS, col = i % SCREEN_COLS;
    if (row != t->row || col != t->col)
      n +=
          static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1));
    if (want[1] != t->pen) n += plain_pen_bytes(want[1], truecolor);
    t->pen = want[1];
    n +=
        static_cast<std::size_t>(utf8_encode(want[0] == 0 ? U' ' : cp437_to_unicode(want[0]), buf));
    shown[0] = want[0];
    shown[1] = want[1];
    t->row = row;
    t->col = col + 1;
  }
  if (y - 1 != t->row || x - 1 != t->col) {
    n += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y, x));
    t->row = y - 1;
    t->col = x - 1;
  }
  return n;
}
