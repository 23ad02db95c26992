/*
 * Picks the text buffer's segment by comparing the two video bits of the BIOS equipment word with
 * 0x30.
 */
#include "screen/screen_type.h"

#include "console/video.h"

std::uint16_t scr_mem_area = 0;

namespace {
constexpr std::uint16_t INITIAL_VIDEO_MODE = 0x30;
constexpr std::uint16_t MONOCHROME_80X25 = 0x30;
}  // namespace

void screen_type() {
  scr_mem_area =
      (biosequip() & INITIAL_VIDEO_MODE) == MONOCHROME_80X25 ? MONO_SEGMENT : COLOR_SEGMENT;
}
