// Emulated PC video memory and BIOS equipment word.
//
// The text screen lives where a colour adapter keeps it, segment 0xB800,
// offset 0: 80 x 25 cells of a character byte then an attribute byte. A
// monochrome adapter's segment 0xB000 exists too, so code that picks a
// segment by the equipment word behaves as it would on the real machine;
// the terminal only ever shows the colour buffer.
#pragma once

#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_CELLS = SCREEN_COLS * SCREEN_ROWS;
constexpr int SCREEN_BYTES = SCREEN_CELLS * 2;

constexpr std::uint16_t COLOR_SEGMENT = 0xB800;
constexpr std::uint16_t MONO_SEGMENT = 0xB000;

// The segments' sizes as on a colour and a monochrome adapter.
constexpr int COLOR_SEGMENT_BYTES = 0x8000;
constexpr int MONO_SEGMENT_BYTES = 0x1000;

// The base of a video segment, or nullptr for a segment that holds no
// video memory (writes through it must go nowhere).
unsigned char* video_segment(std::uint16_t segment);

// Address of the screen cell buffer's first cell: 0xB800:0000.
extern unsigned char* const screenaddr;

// The BIOS equipment word (interrupt 0x11). Bits 4-5 give the initial video
// mode: 11 is 80 x 25 monochrome, anything else a colour mode.
std::uint16_t biosequip();

// What biosequip reports; the emulated PC has an 80 x 25 colour display.
// Tests may change it to see how the program reacts to other adapters.
extern std::uint16_t bios_equipment_word;
