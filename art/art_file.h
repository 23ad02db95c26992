// An art file's picture as the pages hold it: one 80 x 25 screen of cells,
// and the credits its SAUCE record carries.
#pragma once

#include <cstddef>

#include "art/sauce_format.h"
#include "console/printf_format.h"
#include "console/video.h"

// Code page 437 text, NUL-terminated, no blanks at the end; empty when not
// known. The date is CCYYMMDD.
struct ArtInfo {
  char title[sauce::TITLE_SIZE + 1];
  char author[sauce::AUTHOR_SIZE + 1];
  char group[sauce::GROUP_SIZE + 1];
  char date[sauce::DATE_SIZE + 1];
};

struct ArtImage {
  unsigned char cells[SCREEN_BYTES];  // character byte, attribute byte, row by row
  ArtInfo info;
};

// "FILE: what is wrong".
struct ArtError {
  char message[320];
};

// Attribute bit 7: blink, or with iCE colours a bright paper.
constexpr unsigned char ATTR_BLINK = 0x80;

// Writes "FILE: " and the formatted reason into *error; always false, so a
// reader can `return art_fail(...)`.
bool art_fail(ArtError* error, const char* file, const char* format, ...) PRINTF_FORMAT(3, 4);

// What every imported picture must keep to: no cell blinks, since no page
// ever blinks.
bool check_no_blink(const char* file, const ArtImage& image, ArtError* error);
