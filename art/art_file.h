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

constexpr int ART_WARNINGS_MAX = 8;
constexpr std::size_t ART_MESSAGE_SIZE = 320;

// What reading a file found: why it is refused ("FILE: what is wrong"),
// and for a file taken, what it held that a page leaves out or reads its
// own way ("FILE: ..." or "FILE:LINE:COLUMN: ..."). Start it empty.
struct ArtReport {
  char message[ART_MESSAGE_SIZE];
  int warning_count;  // warnings given, kept or not
  char warnings[ART_WARNINGS_MAX][ART_MESSAGE_SIZE];
};

// What a cleared screen holds: blanks in light grey on black. A picture
// shorter than a page has cleared rows below it.
constexpr unsigned char CLEARED_CHAR = 0x20;
constexpr unsigned char CLEARED_ATTR = 0x07;

void clear_cells(unsigned char* cells);

bool is_cleared(const unsigned char* cell);

// Attribute bit 7: blink, or with iCE colours a bright paper.
constexpr unsigned char ATTR_BLINK = 0x80;

// Writes "FILE: " and the formatted reason into *report; always false, so
// a reader can `return art_fail(...)`.
bool art_fail(ArtReport* report, const char* file, const char* format, ...) PRINTF_FORMAT(3, 4);

// Adds a warning, "FILE:LINE:COLUMN: " before it when line is not 0.
void art_warn(ArtReport* report, const char* file, int line, int column, const char* format, ...)
    PRINTF_FORMAT(5, 6);

// What every imported picture must keep to: no cell blinks, since no page
// ever blinks, and with iCE colours (bit 7 a bright paper) no cell needs a
// bright paper, which a page can't show. A file that only says iCE colours
// is taken, with a warning.
bool check_attributes(const char* file, const ArtImage& image, bool ice_colours, ArtReport* report);
