// The XBin file's header and compression codes, shared by its writer,
// its reader and the tests.
#pragma once

#include <cstddef>

namespace xbin {

constexpr char ID[] = "XBIN\x1A";
constexpr std::size_t ID_SIZE = 5;
constexpr std::size_t HEADER_SIZE = 11;
constexpr std::size_t WIDTH = 5;      // 2 bytes, little-endian
constexpr std::size_t HEIGHT = 7;     // 2 bytes
constexpr std::size_t FONT_SIZE = 9;  // the font's height in pixels
constexpr std::size_t FLAGS = 10;

constexpr unsigned char VGA_FONT_HEIGHT = 16;

constexpr unsigned char FLAG_PALETTE = 0x01;
constexpr unsigned char FLAG_FONT = 0x02;
constexpr unsigned char FLAG_COMPRESS = 0x04;
constexpr unsigned char FLAG_NON_BLINK = 0x08;  // iCE colours
constexpr unsigned char FLAG_512_CHARS = 0x10;

// A compressed run: the top two bits say what repeats, the low six bits
// are the run's length less one.
constexpr unsigned char RUN_NONE = 0x00;  // then char, attr for every cell
constexpr unsigned char RUN_CHAR = 0x40;  // then char, and an attr for every cell
constexpr unsigned char RUN_ATTR = 0x80;  // then attr, and a char for every cell
constexpr unsigned char RUN_BOTH = 0xC0;  // then char, attr once
constexpr unsigned char RUN_KIND = 0xC0;
constexpr int RUN_MAX = 64;

}  // namespace xbin
