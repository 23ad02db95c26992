// The art files the pages go out as and come in from: .bin, .xb and .ans,
// each 80 x 25 with a SAUCE record.
#pragma once

#include <cstddef>
#include <vector>

#include "art/art_file.h"

// Each writer gives the whole file, SAUCE record included.
std::vector<unsigned char> write_bin_file(const ArtImage& image);
std::vector<unsigned char> write_xbin_file(const ArtImage& image);
std::vector<unsigned char> write_ansi_file(const ArtImage& image);

// Each reader takes the whole file; `file` names it in messages. On a file
// a page can't be made of, false with the reason in *error.
bool read_bin_file(const char* file, const unsigned char* data, std::size_t length, ArtImage* image,
                   ArtReport* error);
bool read_xbin_file(const char* file, const unsigned char* data, std::size_t length,
                    ArtImage* image, ArtReport* error);
bool read_ansi_file(const char* file, const unsigned char* data, std::size_t length,
                    ArtImage* image, ArtReport* error);

// The formats by file name ending.
struct ArtFormat {
  const char* extension;  // ".bin"
  std::vector<unsigned char> (*write)(const ArtImage&);
  bool (*read)(const char*, const unsigned char*, std::size_t, ArtImage*, ArtReport*);
};
extern const ArtFormat ART_FORMATS[3];

// The format of a file name by its ending (any case), or nullptr.
const ArtFormat* art_format_of(const char* file_name);
