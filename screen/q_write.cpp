#include "screen/q_write.h"

#include <cstdint>

#include "console/video.h"
#include "screen/screen_type.h"

void q_write(const char* str, signed char row, signed char col, unsigned char attr) {
  unsigned char* segment = video_segment(scr_mem_area);
  if (segment == nullptr) return;
  // The offset is a 16-bit quantity on the PC: a negative cell index wraps
  // to a huge offset and writes nothing, as row 1, column -80 reaches 0.
  const auto index = static_cast<std::int16_t>(row * SCREEN_COLS + col);
  const int start = static_cast<std::uint16_t>(index * 2);
  int offset = start;
  for (const char* p = str; *p != '\0' && offset < SCREEN_BYTES; ++p, offset += 2) {
    segment[offset] = static_cast<unsigned char>(*p);
    segment[offset + 1] = attr;
  }
  video_written(segment + start, offset - start);
}
