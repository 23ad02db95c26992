// A screen as the tools start it: what a cleared screen holds.
#pragma once

#include "console/video.h"
#include "tools/page_source.h"

// What a cleared screen holds: blanks in light grey on black.
constexpr unsigned char CLEARED_CHAR = 0x20;
constexpr unsigned char CLEARED_ATTR = 0x07;

void clear_cells(unsigned char* cells);

// The cells `page` paints on a cleared screen, as an artist's file holds them.
void paint_page_cells(const PageSource& page, unsigned char* cells);
