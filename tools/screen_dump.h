// A screen as the tools start it: what a cleared screen holds.
#pragma once

#include "art/art_file.h"
#include "console/video.h"
#include "tools/page_source.h"

// The cells `page` paints on a cleared screen, as an artist's file holds them.
void paint_page_cells(const PageSource& page, unsigned char* cells);
