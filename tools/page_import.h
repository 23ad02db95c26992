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

enum class ImportResult {
  WRITTEN,  // the new source is in *source
  REFUSED,  // the file is no page: *error says "FILE: what is wrong"
  FAULT,    // the source made of it does not paint its cells: a fault of the importer
};

// Makes the page source of the file. A file is refused when it is not
// 80 x 25, blinks or uses iCE colours, has a font or palette of its own, is
// cut short, or paints the prompt's cells or a form's field cells.
ImportResult import_page(const ImportRequest& request, std::string* source, std::string* error);
