// Any text at any row and column, in any attribute, on either adapter.
// Bytes 0-3: row and column (signed), attribute, and bit 0 picks the
// monochrome adapter; the rest is the text, up to its first NUL.
//
// What must land is plain arithmetic: the cells from index row * 80 + col
// on, as many as the text has up to the last cell, and nothing when the
// index is off the screen. Every other byte of both video segments and the
// console's state must stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/conio.h"
#include "console/video.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr unsigned char FILL = 0xA5;
constexpr std::uint16_t EQUIPMENT_COLOUR = 0x0021;
constexpr std::uint16_t EQUIPMENT_MONO = 0x0031;

unsigned char before_colour[COLOR_SEGMENT_BYTES];
unsigned char before_mono[MONO_SEGMENT_BYTES];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto row = static_cast<signed char>(data[0]);
  const auto col = static_cast<signed char>(data[1]);
  const unsigned char attr = data[2];
  const bool mono = (data[3] & 1) != 0;
  std::vector<char> text(data + 4, data + size);
  text.push_back('\0');
  const std::size_t length = std::strlen(text.data());

  bios_equipment_word = mono ? EQUIPMENT_MONO : EQUIPMENT_COLOUR;
  screen_type();
  unsigned char* colour = video_segment(COLOR_SEGMENT);
  unsigned char* monochrome = video_segment(MONO_SEGMENT);
  std::memset(colour, FILL, COLOR_SEGMENT_BYTES);
  std::memset(monochrome, FILL, MONO_SEGMENT_BYTES);
  const ConsoleState console_before = console;

  q_write(text.data(), row, col, attr);

  // Expected: the same fill with the text stored in the chosen segment.
  std::memset(before_colour, FILL, sizeof before_colour);
  std::memset(before_mono, FILL, sizeof before_mono);
  unsigned char* expected = mono ? before_mono : before_colour;
  const long index = row * SCREEN_COLS + col;
  for (long cell = index, i = 0;
       cell >= 0 && cell < SCREEN_CELLS && static_cast<std::size_t>(i) < length; ++cell, ++i) {
    expected[2 * cell] = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    expected[2 * cell + 1] = attr;
  }
  fuzz_require(std::memcmp(colour, before_colour, COLOR_SEGMENT_BYTES) == 0,
               "the colour segment is not as expected");
  fuzz_require(std::memcmp(monochrome, before_mono, MONO_SEGMENT_BYTES) == 0,
               "the monochrome segment is not as expected");
  fuzz_require(std::memcmp(&console, &console_before, sizeof console) == 0,
               "the console's state changed");
  return 0;
}
