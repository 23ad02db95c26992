// Writing and finding the SAUCE record at the end of an art file.
#pragma once

#include <cstddef>
#include <vector>

#include "art/art_file.h"

struct SauceRecord {
  char version[sauce::VERSION_SIZE + 1];  // as read; "00" is the one there is
  ArtInfo info;
  unsigned long file_size;
  unsigned char data_type;
  unsigned char file_type;
  unsigned tinfo[4];
  int comments;  // lines in the comment block
  unsigned char flags;
  char font[sauce::TINFOS_SIZE + 1];
};

// Appends the end-of-file byte and the record to the content in `out`;
// the record's file size is the content's length.
void append_sauce(std::vector<unsigned char>& out, const SauceRecord& record);

enum class SauceFound { NONE, FOUND, BROKEN };

// Looks for a record at the end of `data`. FOUND: *record holds it and
// *content_length is where the content ends (before the comment block and
// the record; an end-of-file byte there is left to the format). BROKEN: a
// record whose comment block is missing, with *why.
SauceFound find_sauce(const unsigned char* data, std::size_t length, SauceRecord* record,
                      std::size_t* content_length, const char** why);

// Whether the record names a font other than the pages' own.
bool sauce_names_other_font(const SauceRecord& record);

// Whether `date` is a SAUCE date: eight digits, CCYYMMDD, a day the
// calendar has (no 30 February; 29 February in leap years only).
bool sauce_date_valid(const char* date);
