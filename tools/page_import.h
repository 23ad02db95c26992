// An artist's .bin, .xb or .ans file made into a page source.
#pragma once

#include <cstddef>
#include <string>

struct ImportRequest {
  const char* file;  // its name: the format comes from its ending
  const unsigned char* data;
  std::size_t length;
  const char* name;             // the page's name
  const std::string* existing;  // the page's source as it is, or nullptr for a new page
  int prompt_row;               // for a new page: its prompt row, or NO_PROMPT
};

// The new source in *source; or false with "FILE: what is wrong" in
// *error, when the file is no page: not 80 x 25, blinking or in iCE
// colours, in a font or palette of its own, cut short, or painting the
// prompt's cells or a form's field cells.
bool import_page(const ImportRequest& request, std::string* source, std::string* error);
