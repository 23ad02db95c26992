// The organiser's merges: which spellings count as one name.
//
// One line per name: "Canonical Name = variant, variant, ..."; a line
// that starts with a category and a colon ("ansi: Canonical = variant")
// applies to that category alone and wins there over a line for all.
// Spellings are matched folded (case, blanks at the ends).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tally/category.h"

struct AliasTable {
  // folded variant -> canonical name as the file writes it
  std::unordered_map<std::string, std::string> all;
  std::array<std::unordered_map<std::string, std::string>, CATEGORY_COUNT> own;
};

// False with "LINE: reason" in *error for a line it can't take, or for a
// spelling given two different canonical names in one scope.
bool parse_aliases(std::string_view text, AliasTable* table, std::string* error);

// The canonical name for a folded spelling in a category, or nullptr.
const std::string* alias_for(const AliasTable& table, int category, const std::string& folded);
