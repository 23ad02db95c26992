/*
 * Keeps emulated video memory in plain arrays and records which columns of each row were written.
 * Code stores bytes through screenaddr or a pointer from video_segment, then reports them to
 * video_written, which turns addresses into cells for damage_cells. Storing alone marks nothing.
 */
#include "console/video.h"

namespace {
unsigned char color_memory[COLOR_SEGMENT_BYTES];
unsigned char mono_memory[MONO_SEGMENT_BYTES];
bool mono_adapter = false;
constexpr std::uint16_t VIDEO_MODE_BITS = 0x0030;
constexpr std::uint16_t MONOCHROME_80X25 = 0x0030;
constexpr std::uint16_t COLOUR_80X25 = 0x0020;
}  // namespace

unsigned char* video_segment(std::uint16_t segment) {
  if (segment == COLOR_SEGMENT) return color_memory;
  if (segment == MONO_SEGMENT) return mono_adapter ? color_memory : mono_memory;
  return nullptr;
}

unsigned char* const screenaddr = color_memory;

ScreenDamage screen_damage;

// A row holds one span, so separate writes merge across the gap: columns 5-9 and 60-64 give [5,
// 65). A run past a row's end carries on below: cell 78, count 5 marks [78, 80) in row 0 and [0,
// 3) in row 1.
void damage_cells(ScreenDamage* d, int cell, int count) {
  if (cell < 0) {
    count += cell;
    cell = 0;
  }
  if (cell + count > SCREEN_CELLS) count = SCREEN_CELLS - cell;
  while (count > 0) {
    const int row = cell / SCREEN_COLS;
    const int col = cell % SCREEN_COLS;
    const int end = col + count < SCREEN_COLS ? col + count : SCREEN_COLS;
    // An empty span is replaced, not widened: a cleared row's first of 0 would otherwise stretch
    // the span back to column 0.
    if (d->first[row] >= d->end[row]) {
      d->first[row] = static_cast<unsigned char>(col);
      d->end[row] = static_cast<unsigned char>(end);
    } else {
      if (col < d->first[row]) d->first[row] = static_cast<unsigned char>(col);
      if (end > d->end[row]) d->end[row] = static_cast<unsigned char>(end);
    }
    count -= end - col;
    cell += end - col;
  }
}

void damage_all(ScreenDamage* d) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    d->first[row] = 0;
    d->end[row] = SCREEN_COLS;
  }
}

void damage_clear(ScreenDamage* d) {
  for (int row = 0; row < SCREEN_ROWS; ++row) d->first[row] = d->end[row] = 0;
}

bool damage_any(const ScreenDamage* d) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    if (d->first[row] < d->end[row]) return true;
  return false;
}

void video_written(const unsigned char* p, int bytes) {
  // Compared as addresses, since p may point into another segment.
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto base = reinterpret_cast<std::uintptr_t>(screenaddr);
  if (bytes <= 0 || at + static_cast<std::uintptr_t>(bytes) <= base || at >= base + SCREEN_BYTES)
    return;
  // Half a cell counts as the whole: 3 bytes from offset 1 touch cells 0 and 1.
  const long first = (static_cast<long>(at) - static_cast<long>(base)) / 2;
  const long last = (static_cast<long>(at) - static_cast<long>(base) + bytes - 1) / 2;
  damage_cells(&screen_damage, static_cast<int>(first), static_cast<int>(last - first + 1));
}

// Bits 4-5 = 10: 80 x 25 colour; bit 0: a disk drive is present.
std::uint16_t bios_equipment_word = 0x0021;

std::uint16_t biosequip() { return bios_equipment_word; }

void use_monochrome_adapter(bool monochrome) {
  bios_equipment_word = static_cast<std::uint16_t>((bios_equipment_word & ~VIDEO_MODE_BITS) |
                                                   (monochrome ? MONOCHROME_80X25 : COLOUR_80X25));
  // Pointers already obtained from video_segment keep their old buffer, and no contents are
  // copied.
  mono_adapter = monochrome;
}
