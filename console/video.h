// Emulated PC video memory and BIOS equipment word.
//
// The text screen lives where a colour adapter keeps it, segment 0xB800,
// offset 0: 80 x 25 cells of a character byte then an attribute byte. A
// monochrome adapter's segment 0xB000 exists too, so code that picks a
// segment by the equipment word behaves as it would on the real machine;
// the terminal shows the colour buffer, which with a monochrome adapter
// installed is the monochrome segment as well.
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

// What changed on the screen since the terminal was last brought up to
// date: per row, the columns [first, end) that were written (none when
// first >= end). Every writer of the screen cell buffer marks what it
// writes, so an update costs in proportion to the change.
struct ScreenDamage {
  unsigned char first[SCREEN_ROWS];
  unsigned char end[SCREEN_ROWS];
};

// Marks `count` cells from cell index `cell` on, clipped to the screen.
void damage_cells(ScreenDamage* d, int cell, int count);
void damage_all(ScreenDamage* d);
void damage_clear(ScreenDamage* d);
bool damage_any(const ScreenDamage* d);

// The emulated screen's damage.
extern ScreenDamage screen_damage;

// Marks `bytes` bytes written from p in any video segment: only what lies
// in the displayed screen cell buffer counts.
void video_written(const unsigned char* p, int bytes);

// The BIOS equipment word (interrupt 0x11). Bits 4-5 give the initial video
// mode: 11 is 80 x 25 monochrome, anything else a colour mode.
std::uint16_t biosequip();

// What biosequip reports; the emulated PC has an 80 x 25 colour display.
// Tests may change it to see how the program reacts to other adapters.
extern std::uint16_t bios_equipment_word;

// Gives the PC a monochrome adapter (80 x 25 monochrome in the equipment
// word) or its colour one back. A monochrome adapter's screen is the one
// the terminal shows: one display, seen through both segments, so the
// pages painted at screenaddr and the texts written at 0xB000 land on it
// alike.
void use_monochrome_adapter(bool monochrome);
