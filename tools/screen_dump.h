// A screen as the tools start it: what a cleared screen holds.
#pragma once

#include "console/video.h"

// What a cleared screen holds: blanks in light grey on black.
constexpr unsigned char CLEARED_CHAR = 0x20;
constexpr unsigned char CLEARED_ATTR = 0x07;

void clear_cells(unsigned char* cells);
