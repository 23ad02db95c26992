// The byte codes of a crunched image, shared by the decoder (uncrunch), the
// cruncher (tools/crunch) and the tests. Each byte of an image is either a
// character byte or the first byte of one of these codes.
#pragma once

namespace crunch_code {

// 0x00-0x0F: the attribute's foreground (bits 0-3) becomes the byte.
constexpr unsigned char FOREGROUND = 0x00;
constexpr unsigned char LAST_FOREGROUND = 0x0F;
// 0x10-0x17: the attribute's background (bits 4-6) becomes byte - 0x10.
constexpr unsigned char BACKGROUND = 0x10;
constexpr unsigned char LAST_BACKGROUND = 0x17;
// The line start moves down one row; the write position goes there.
constexpr unsigned char NEW_LINE = 0x18;
// SPACE_RUN, n: n + 1 blanks in the current attribute.
constexpr unsigned char SPACE_RUN = 0x19;
// CHAR_RUN, n, c: n + 1 copies of any byte c.
constexpr unsigned char CHAR_RUN = 0x1A;
// The attribute's blink bit (bit 7) flips.
constexpr unsigned char BLINK_TOGGLE = 0x1B;
// 0x1C-0x1F mean nothing; from 0x20 on a byte is a character.
constexpr unsigned char FIRST_CHARACTER = 0x20;

}  // namespace crunch_code
