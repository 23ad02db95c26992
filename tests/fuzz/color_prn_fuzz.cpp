// Any text from any cursor position in any attribute. Bytes 0-2: column,
// row and attribute to start from; the rest is the text, up to its first
// NUL, in a buffer exactly that long so that AddressSanitizer catches a
// read past the terminator.
//
// The same screen and console must come out as from the console calls the
// text stands for, made one by one: a bar and at most the two bytes after
// it (before the NUL) give one textcolor, every other byte one putch.
// Nothing may land outside the screen cell buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/conio.h"
#include "console/video.h"
#include "screen/color_prn.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr unsigned char FILL = 0xA5;
constexpr unsigned char SCREEN_FILL_ATTR = 0x1E;

unsigned char printed_screen[SCREEN_BYTES];
unsigned char beyond_screen[COLOR_SEGMENT_BYTES - SCREEN_BYTES];

unsigned char start_screen[SCREEN_BYTES];

// The console set straight, not through console_reset: its loops would
// swamp the coverage of the code under test.
void start_from(int x, int y, int attr) {
  if (start_screen[0] == 0) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      start_screen[2 * i] = static_cast<unsigned char>('A' + i % 26);
      start_screen[2 * i + 1] = SCREEN_FILL_ATTR;
    }
  }
  std::memcpy(screenaddr, start_screen, SCREEN_BYTES);
  console = ConsoleState{x, y, attr, NORMALCURSOR, 0};
}

// The console calls of the text, one at a time.
void print_by_hand(const char* text) {
  std::size_t i = 0;
  while (text[i] != '\0') {
    if (text[i] != '|') {
      putch(static_cast<unsigned char>(text[i++]));
      continue;
    }
    char code[3] = {};
    ++i;
    for (int k = 0; k < 2 && text[i] != '\0'; ++k) code[k] = text[i++];
    textcolor(static_cast<int>(std::atol(code)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int x = 1 + data[0] % SCREEN_COLS;
  const int y = 1 + data[1] % SCREEN_ROWS;
  const int attr = data[2];
  const void* nul = std::memchr(data + 3, 0, size - 3);
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + 3)) : size - 3;
  std::vector<char> text(data + 3, data + 3 + length);
  text.push_back('\0');
  unsigned char* colour = video_segment(COLOR_SEGMENT);
  std::memset(beyond_screen, FILL, sizeof beyond_screen);
  std::memcpy(colour + SCREEN_BYTES, beyond_screen, sizeof beyond_screen);

  start_from(x, y, attr);
  color_prn(text.data());
  const ConsoleState printed = console;
  std::memcpy(printed_screen, screenaddr, SCREEN_BYTES);

  fuzz_require(std::memcmp(colour + SCREEN_BYTES, beyond_screen, sizeof beyond_screen) == 0,
               "wrote past the screen cell buffer");
  fuzz_require(
      printed.x >= 1 && printed.x <= SCREEN_COLS && printed.y >= 1 && printed.y <= SCREEN_ROWS,
      "the cursor left the screen");

  start_from(x, y, attr);
  print_by_hand(text.data());
  fuzz_require(std::memcmp(&printed, &console, sizeof console) == 0,
               "the console's state differs from the calls'");
  fuzz_require(std::memcmp(printed_screen, screenaddr, SCREEN_BYTES) == 0,
               "the screen differs from the calls'");
  return 0;
}
