// An artist's screen turned into a page source (docs/page-format.md).
#pragma once

#include <string>

#include "art/art_file.h"

// Writes the source of page `name` that paints `image` on a cleared
// screen. Over an existing source (`existing` its text, else nullptr) its
// header lines, comments and colour keys stay, rows whose cells did not
// change keep their lines, and keys are added only for new attributes;
// an unchanged page gives back its source byte for byte. A new page gets
// `prompt_row` and the image's credits. False with *why when the screen
// needs more colours than there are keys.
bool write_page_source(const char* name, const ArtImage& image, const std::string* existing,
                       int prompt_row, std::string* out, std::string* why);
