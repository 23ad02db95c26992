// What a SAUCE record may say of a file a page is made of.
#pragma once

#include "art/sauce.h"

struct PageSauce {
  bool found;        // the file ends in a record
  bool typed;        // ...whose data type says what the file is (not 0, "none")
  bool ice_colours;  // ...and which says bit 7 of an attribute is a bright paper
  SauceRecord record;
  std::size_t content_length;  // where the content ends: the whole file without a record
};

// Reads the record at the end of `data`, if any, into *sauce and the
// picture's credits into *info, and refuses what no page can show: a font
// other than the PC's own. What it reads its own way (a version it does not
// know, a date the calendar has not, control codes in a credit) it warns of.
// A record of data type 0 gives credits only: the file goes by its name.
bool read_page_sauce(const char* file, const unsigned char* data, std::size_t length,
                     PageSauce* sauce, ArtInfo* info, ArtReport* report);
