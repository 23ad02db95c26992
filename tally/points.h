// Points per place, from the defaults or the organiser's points file.
//
// The file holds "key = value" lines: `top5` for every five-place
// category, `top10` for the ANSI top ten, or a category's own name for
// that category alone; the value is one whole number per place, first
// place first ("top5 = 5 4 3 2 1").
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tally/category.h"

struct PointsTable {
  std::array<std::vector<long>, CATEGORY_COUNT> per_place;  // indexed by category
};

// A top five scores 5-4-3-2-1, the ANSI top ten 10-9-...-1.
PointsTable default_points();

// Applies the file's lines over *table. False with "LINE: reason" in
// *error for anything it can't take.
bool parse_points(std::string_view text, PointsTable* table, std::string* error);

// The largest value a place may score, so that no sum can overflow.
constexpr long POINTS_MAX = 1000000;
