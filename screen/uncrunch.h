// Paints a crunched screen into the screen cell buffer.
#pragma once

#include <cstdint>

// Decodes exactly `length` bytes of `image` into the 80 x 25 cell buffer
// whose line 0 begins at `destination` (always screenaddr in the program).
// Cells the image does not paint keep what they hold; nothing is written
// outside the 2000 cells of the buffer.
void uncrunch(const unsigned char* image, unsigned char* destination, std::uint16_t length);
