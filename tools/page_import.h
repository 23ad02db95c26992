// An artist's .bin, .xb or .ans file made into a page source.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// Makes the page source of the file. A file is refused when it is wider
// than 80 or taller than 25, blinks or needs a bright paper, has a font or
// palette of its own, is cut short, or paints the prompt's cells or a
// form's field cells. What the file held that the page leaves out goes
// into *warnings, when given.
ImportResult import_page(const ImportRequest& request, std::string* source, std::string* error,
                         std::vector<std::string>* warnings = nullptr);
