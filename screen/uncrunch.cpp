#include "screen/uncrunch.h"

#include "console/video.h"
#include "screen/crunch_codes.h"

namespace {

using namespace crunch_code;

// Paints `count` cells of `ch` from cell index `at`, dropping whatever
// falls outside the screen cell buffer.
void paint(unsigned char* screen, long at, long count, unsigned char ch, unsigned char attr) {
  long first = at < 0 ? 0 : at;
  long end = at + count > SCREEN_CELLS ? SCREEN_CELLS : at + count;
  for (long cell = first; cell < end; ++cell) {
    screen[2 * cell] = ch;
    screen[2 * cell + 1] = attr;
  }
  if (end > first) video_written(screen + 2 * first, static_cast<int>(2 * (end - first)));
}

}  // namespace

void uncrunch(const unsigned char* image, unsigned char* destination, std::uint16_t length) {
  // Positions are cell indices of the screen cell buffer, so the bounds hold
  // wherever the destination cell is.
  const long start = static_cast<long>((destination - screenaddr) / 2);
  unsigned char attr = 0x00;
  long line_start = start;
  long pos = start;
  std::size_t i = 0;
  const std::size_t n = length;
  while (i < n) {
    const unsigned char b = image[i++];
    if (b >= FIRST_CHARACTER) {
      paint(screenaddr, pos++, 1, b, attr);
    } else if (b <= LAST_FOREGROUND) {
      attr = static_cast<unsigned char>((attr & 0xF0) | b);
    } else if (b <= LAST_BACKGROUND) {
      attr = static_cast<unsigned char>((attr & 0x8F) | ((b - BACKGROUND) << 4));
    } else if (b == NEW_LINE) {
      line_start += SCREEN_COLS;
      pos = line_start;
    } else if (b == SPACE_RUN) {
      // A run cut off by the end of the image paints nothing.
      if (i >= n) break;
      const long count = image[i++] + 1;
      paint(screenaddr, pos, count, ' ', attr);
      pos += count;
    } else if (b == CHAR_RUN) {
      if (i + 1 >= n) break;
      const long count = image[i++] + 1;
      const unsigned char ch = image[i++];
      paint(screenaddr, pos, count, ch, attr);
      pos += count;
    } else if (b == BLINK_TOGGLE) {
      attr ^= 0x80;
    }
    // 0x1C-0x1F: no effect, but they use up length like any byte.
  }
}
