/*
 * Ties each file ending to its writer and reader, and finds the pair by file name.
 */
#include "art/art_formats.h"

#include <cctype>
#include <cstring>

const ArtFormat ART_FORMATS[3] = {
    {".bin", write_bin_file, read_bin_file},
    {".xb", write_xbin_file, read_xbin_file},
    {".ans", write_ansi_file, read_ansi_file},
};

const ArtFormat* art_format_of(const char* file_name) {
  const std::size_t n = std::strlen(file_name);
  for (const ArtFormat& f : ART_FORMATS) {
    const std::size_t e = std::strlen(f.extension);
    // A name that is nothing but an ending, such as ".bin", matches no format.
    if (n <= e) continue;
    bool same = true;
    // Only the file name is lowered, so the table's endings must be lower case.
    for (std::size_t i = 0; i < e; ++i)
      same =
          same && std::tolower(static_cast<unsigned char>(file_name[n - e + i])) == f.extension[i];
    if (same) return &f;
  }
  return nullptr;
}
