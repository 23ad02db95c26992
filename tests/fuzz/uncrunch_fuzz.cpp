// Any image of any length, painted from any cell of the screen. The first
// two bytes pick the destination cell; the rest is the image, its length
// the input's.
//
// The image is copied to a buffer exactly its length, so AddressSanitizer
// catches any read past it. Writes outside the cell buffer land in the rest
// of the video segment, which ASan cannot see: a fill pattern shows them.
// Beyond that, painting from cell s must give what painting from cell 0
// gives, moved s cells on and cut at the last cell.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/video.h"
#include "screen/uncrunch.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr unsigned char FILL = 0xA5;

unsigned char from_top_left[SCREEN_BYTES];

void fill_video_memory() {
  std::memset(video_segment(COLOR_SEGMENT), FILL, COLOR_SEGMENT_BYTES);
  std::memset(video_segment(MONO_SEGMENT), FILL, MONO_SEGMENT_BYTES);
}

unsigned char fill_pattern[COLOR_SEGMENT_BYTES];

bool all_fill(const unsigned char* p, std::size_t n) {
  if (fill_pattern[0] != FILL) std::memset(fill_pattern, FILL, sizeof fill_pattern);
  return std::memcmp(p, fill_pattern, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size - 2 > UINT16_MAX) return 0;
  const std::size_t start = (data[0] | static_cast<std::size_t>(data[1]) << 8) % SCREEN_CELLS;
  const std::vector<unsigned char> image(data + 2, data + size);
  const auto length = static_cast<std::uint16_t>(image.size());

  fill_video_memory();
  uncrunch(image.data(), screenaddr, length);
  std::memcpy(from_top_left, screenaddr, SCREEN_BYTES);

  fill_video_memory();
  uncrunch(image.data(), screenaddr + 2 * start, length);

  const unsigned char* colour = video_segment(COLOR_SEGMENT);
  fuzz_require(all_fill(colour + SCREEN_BYTES, COLOR_SEGMENT_BYTES - SCREEN_BYTES),
               "wrote past the screen cell buffer");
  fuzz_require(all_fill(video_segment(MONO_SEGMENT), MONO_SEGMENT_BYTES),
               "wrote into the monochrome segment");
  fuzz_require(all_fill(screenaddr, 2 * start), "painted a cell before the destination");
  fuzz_require(std::memcmp(screenaddr + 2 * start, from_top_left, SCREEN_BYTES - 2 * start) == 0,
               "the picture depends on where it starts");
  return 0;
}
