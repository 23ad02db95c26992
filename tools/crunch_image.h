// Crunched images: a page source encoded in the fewest bytes the format
// allows, and a check that any image keeps to the rules the pages keep.
#pragma once

#include <cstddef>

#include "tools/page_source.h"

// Room for the longest possible image: the opening colours, and for every
// cell three colour codes and a character run, and the new line codes.
constexpr std::size_t CRUNCHED_IMAGE_MAX = 3 + SCREEN_CELLS * (3 + 3) + (SCREEN_ROWS - 1);

// Writes the crunched image of `page` into `out` (room for
// CRUNCHED_IMAGE_MAX bytes) and returns its length.
std::size_t crunch_image(const PageSource& page, unsigned char* out);

struct ImageProblem {
  char message[160];
};

// True when the image is well formed: it starts with a foreground code and
// a background code, ends on a code boundary, paints nothing past column 79
// of a row (so no cell twice) and nothing below row 24, and holds none of
// the bytes that mean nothing. Otherwise false, with the first problem.
bool check_crunched_image(const unsigned char* image, std::size_t length, ImageProblem* problem);
