#include "console/video.h"

namespace {
unsigned char color_memory[COLOR_SEGMENT_BYTES];
unsigned char mono_memory[MONO_SEGMENT_BYTES];
}  // namespace

unsigned char* video_segment(std::uint16_t segment) {
  if (segment == COLOR_SEGMENT) return color_memory;
  if (segment == MONO_SEGMENT) return mono_memory;
  return nullptr;
}

unsigned char* const screenaddr = color_memory;

// Bits 4-5 = 10: 80 x 25 colour; bit 0: a disk drive is present.
std::uint16_t bios_equipment_word = 0x0021;

std::uint16_t biosequip() { return bios_equipment_word; }
