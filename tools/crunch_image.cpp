#include "tools/crunch_image.h"

#include <cstdarg>
#include <cstdio>

#include "console/printf_format.h"
#include "screen/crunch_codes.h"

namespace {

using namespace crunch_code;

constexpr unsigned char BLANK = 0x20;

constexpr unsigned char FOREGROUND_BITS = 0x0F;
constexpr unsigned char BACKGROUND_BITS = 0x70;
constexpr unsigned char BLINK_BIT = 0x80;

// The colours a page that paints nothing starts with: a cleared screen's.
constexpr unsigned char EMPTY_PAGE_ATTR = 0x07;

struct Writer {
  unsigned char* out;
  std::size_t length;
};

void put(Writer& w, unsigned char b) { w.out[w.length++] = b; }

// The codes that take the current attribute `from` to `to`, each part
// only if it changes.
void change_colour(Writer& w, unsigned char from, unsigned char to) {
  if ((from ^ to) & FOREGROUND_BITS) put(w, to & FOREGROUND_BITS);
  if ((from ^ to) & BACKGROUND_BITS)
    put(w, static_cast<unsigned char>(BACKGROUND + ((to & BACKGROUND_BITS) >> 4)));
  if ((from ^ to) & BLINK_BIT) put(w, BLINK_TOGGLE);
}

// `count` cells of `ch` (count <= 80, so one run code always suffices), in
// the shortest form; plain bytes win a tie, then the space run.
void put_stretch(Writer& w, unsigned char ch, int count) {
  constexpr int NOT_POSSIBLE = 1000;
  const int plain = ch >= FIRST_CHARACTER ? count : NOT_POSSIBLE;
  const int space_run = ch == BLANK ? 2 : NOT_POSSIBLE;
  const int char_run = 3;
  const unsigned char n = static_cast<unsigned char>(count - 1);
  if (plain <= space_run && plain <= char_run) {
    for (int i = 0; i < count; ++i) put(w, ch);
  } else if (space_run <= char_run) {
    put(w, SPACE_RUN);
    put(w, n);
  } else {
    put(w, CHAR_RUN);
    put(w, n);
    put(w, ch);
  }
}

int last_painted_row(const PageSource& page) {
  for (int row = SCREEN_ROWS - 1; row >= 0; --row)
    if (page.painted[row] > 0) return row;
  return -1;
}

PRINTF_FORMAT(2, 3) bool problem_at(ImageProblem* problem, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(problem->message, sizeof problem->message, format, args);
  va_end(args);
  return false;
}

}  // namespace

std::size_t crunch_image(const PageSource& page, unsigned char* out) {
  Writer w{out, 0};
  const int last_row = last_painted_row(page);
  // The first painted cell's colours, so that no cell starts in the
  // decoder's black on black.
  unsigned char first = EMPTY_PAGE_ATTR;
  for (int row = last_row; row >= 0; --row)
    if (page.painted[row] > 0) first = page.attr[row][0];
  put(w, first & FOREGROUND_BITS);
  put(w, static_cast<unsigned char>(BACKGROUND + ((first & BACKGROUND_BITS) >> 4)));
  if (first & BLINK_BIT) put(w, BLINK_TOGGLE);
  unsigned char attr = first;
  for (int row = 0; row <= last_row; ++row) {
    if (row > 0) put(w, NEW_LINE);
    const int end = page.painted[row];
    for (int col = 0; col < end;) {
      const unsigned char ch = page.ch[row][col];
      const unsigned char cell_attr = page.attr[row][col];
      int count = 1;
      while (col + count < end && page.ch[row][col + count] == ch &&
             page.attr[row][col + count] == cell_attr)
        ++count;
      change_colour(w, attr, cell_attr);
      attr = cell_attr;
      put_stretch(w, ch, count);
      col += count;
    }
  }
  return w.length;
}

bool check_crunched_image(const unsigned char* image, std::size_t length, ImageProblem* problem) {
  problem->message[0] = '\0';
  if (length < 2 || image[0] > LAST_FOREGROUND || image[1] < BACKGROUND ||
      image[1] > LAST_BACKGROUND)
    return problem_at(problem, "does not start with a foreground code and a background code");
  long row = 0;
  long col = 0;
  std::size_t i = 0;
  while (i < length) {
    const std::size_t at = i;
    const unsigned char b = image[i++];
    long count = 0;
    if (b >= FIRST_CHARACTER) {
      count = 1;
    } else if (b == NEW_LINE) {
      ++row;
      col = 0;
    } else if (b == SPACE_RUN || b == CHAR_RUN) {
      const std::size_t operands = b == SPACE_RUN ? 1 : 2;
      if (length - i < operands)
        return problem_at(problem, "ends inside the %s run at byte %zu",
                          b == SPACE_RUN ? "space" : "character", at);
      count = image[i] + 1;
      i += operands;
    } else if (b > BLINK_TOGGLE) {
      return problem_at(problem, "byte %zu is 0x%02X, which means nothing", at, b);
    }
    // Within a row the write position only moves forward, so an image that
    // never goes past column 79 can't paint a cell twice.
    for (long k = 0; k < count; ++k, ++col) {
      if (col >= SCREEN_COLS)
        return problem_at(problem, "byte %zu paints past column 79 of row %ld", at, row);
      if (row >= SCREEN_ROWS)
        return problem_at(problem, "byte %zu paints below row 24 (row %ld)", at, row);
    }
  }
  return true;
}
