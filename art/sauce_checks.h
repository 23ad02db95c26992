// What a SAUCE record may say of a file a page is made of.
#pragma once

#include "art/sauce.h"

// Reads the record at the end of `data`, if any, into *record and the
// picture's credits, and refuses what no page can show: iCE colours, a
// font other than the PC's own. *content_length is where the content ends
// (the whole file without a record).
bool read_page_sauce(const char* file, const unsigned char* data, std::size_t length,
                     SauceRecord* record, bool* found, std::size_t* content_length, ArtInfo* info,
                     ArtError* error);
