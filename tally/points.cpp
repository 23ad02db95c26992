/*
 * Builds the points table in two layers: default_points fills every category, then parse_points
 * lays the file's lines over it. An accepted line replaces a category's whole list, never part of
 * it, so each list stays exactly as long as the category has places. Lines applied before a bad
 * one are not undone.
 */
#include "tally/points.h"

#include <charconv>

#include "tally/key_value.h"

PointsTable default_points() {
  PointsTable t;
  // First place gets as many points as there are places, so ten places give 10 down to 1.
  for (int c = 0; c < CATEGORY_COUNT; ++c)
    for (int p = CATEGORIES[c].places; p >= 1; --p) t.per_place[c].push_back(p);
  return t;
}

namespace {

// An empty value succeeds with no numbers; the caller's count of places is what refuses it.
bool parse_numbers(std::string_view v, std::vector<long>* out) {
  out->clear();
  while (true) {
    v = trim_blanks(v);
    if (v.empty()) return true;
    long n = -1;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars accepts a minus sign and stops at the first character it can't use, so negative
    // numbers and "5x" need their own tests.
    if (ec != std::errc() || n < 0 || n > POINTS_MAX ||
        (end != v.data() + v.size() && *end != ' ' && *end != '\t'))
      return false;
    out->push_back(n);
    v.remove_prefix(static_cast<std::size_t>(end - v.data()));
  }
}

}  // namespace

bool parse_points(std::string_view text, PointsTable* table, std::string* error) {
  // A category's own line wins over top5/top10, wherever it stands.
  bool own[CATEGORY_COUNT] = {};
  return parse_key_values(
      text,
      [&](int line_no, std::string_view key, std::string_view value) {
        const std::string at = std::to_string(line_no) + ": ";
        int places = 0;
        const int c = category_index(key);
        if (key == "top5")
          places = 5;
        else if (key == "top10")
          places = 10;
        else if (c >= 0)
          places = CATEGORIES[c].places;
        else {
          *error = at + "unknown key \"" + std::string(key) +
                   "\" (top5, top10 or a category: " + category_names_list() + ")";
          return false;
        }
        std::vector<long> numbers;
        if (!parse_numbers(value, &numbers) || static_cast<int>(numbers.size()) != places) {
          *error = at + std::string(key) + " needs " + std::to_string(places) +
                   " whole numbers from 0 to " + std::to_string(POINTS_MAX) + ", one per place";
          return false;
        }
        for (int i = 0; i < CATEGORY_COUNT; ++i) {
          // After "vga = 9 4 3 2 1", a "top5" line passes over vga because own is set, while a
          // later "vga" line still replaces it.
          const bool applies = c >= 0 ? i == c : !own[i] && CATEGORIES[i].places == places;
          if (applies) table->per_place[i] = numbers;
        }
        if (c >= 0) own[c] = true;
        return true;
      },
      error);
}
