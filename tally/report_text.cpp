// The organiser's report: every category's table, then how the count went.
#include <algorithm>
#include <cstdio>

#include "tally/names.h"
#include "tally/report.h"

namespace {

// Names wider than this run over into the columns after them.
constexpr std::size_t NAME_WIDTH_MAX = 40;

// Measures with utf8_length instead of size(), because a letter of several bytes would otherwise
// get too few blanks and pull the later columns left. Text at or past the width comes back whole,
// not cut.
std::string padded(const std::string& s, std::size_t width) {
  const std::size_t n = utf8_length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// The width is a minimum: a longer number is printed in full and pushes the rest of its row right.
// A long long takes at most 20 characters, so the buffer holds it at the widths used here.
std::string right(long long v, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%*lld", width, v);
  return b;
}

// The index c must mean the same category in CATEGORIES, in the result tables and in the points
// per place.
void table(std::string* out, const Report& r, int c) {
  const Category& cat = CATEGORIES[c];
  const std::vector<ResultRow>& rows = r.results.tables[c];
  *out += std::string(cat.name) + ": top " + (cat.places == 10 ? "ten" : "five") +
          ", points per place " + points_list(r.points.per_place[c]) + "\n";
  if (rows.empty()) {
    *out += "  no votes\n\n";
    return;
  }
  // Starts at 4, the length of the heading "name", so the heading fits above shorter names. Names
  // of 3 and 12 characters give a column of 12; one of 55 gives 40, and its row runs over.
  std::size_t width = 4;
  for (const ResultRow& row : rows)
    width = std::max(width, std::min(NAME_WIDTH_MAX, utf8_length(row.name)));
  *out += "  rank  " + padded("name", width) + "  points  ballots  firsts\n";
  for (const ResultRow& row : rows)
    *out += "  " + right(row.rank, 4) + "  " + padded(row.name, width) + "  " +
            right(row.points, 6) + "  " + right(row.ballots, 7) + "  " + right(row.places[0], 6) +
            "\n";
  *out += "\n";
}

// The callback returns an item's text alone; the indent and line end are added here. An empty list
// leaves out its title too.
template <typename T, typename F>
void section(std::string* out, const char* title, const std::vector<T>& items, F line) {
  if (items.empty()) return;
  *out += std::string(title) + " (" + std::to_string(items.size()) + ")\n";
  for (const T& item : items) *out += "  " + line(item) + "\n";
  *out += "\n";
}

}  // namespace

std::string report_text(const Report& r) {
  std::string out;
  for (int c = 0; c < CATEGORY_COUNT; ++c)
    if (report_shows(r, c)) table(&out, r, c);
  out += std::string(TIE_BREAK_RULE) + "\n\n";

  // Four of these figures are the sizes of the lists printed below, so they agree with the numbers
  // in the section titles.
  const Collection& f = r.files;
  out += count_of(f.files_read, "file", "files") + " read, " +
         count_of(r.results.ballots_counted, "ballot", "ballots") + " counted, " +
         std::to_string(f.refused.size()) + " not counted, " + std::to_string(f.replaced.size()) +
         " replaced, " + std::to_string(f.contested.size()) + " contested, " +
         std::to_string(f.identical.size()) + " identical.\n\n";

  section(&out, "Not counted", f.refused, [](const RefusedFile& x) {
    return printable_path(x.path) + ": byte " + std::to_string(x.offset) + ": " + x.reason;
  });
  section(&out, "Merges applied", r.results.merges, [](const Merge& m) {
    return std::string(CATEGORIES[m.category].name) + ": \"" + m.spelling + "\" counted as \"" +
           m.canonical + "\" (" + count_of(m.ballots, "ballot", "ballots") + ")";
  });
  section(&out, "Replaced ballots", f.replaced, [](const ReplacedBallot& x) {
    return printable_path(x.path) + ": replaced by " + printable_path(x.by) + " (" +
           printable_path(x.voter) + ")";
  });
  section(&out, "Contested ballots, one handle from several voters", f.contested,
          [](const ContestedBallot& x) {
            return printable_path(x.path) + ": handle \"" + printable_path(x.handle) + "\", " +
                   printable_path(x.voter) + (x.counted ? " (counted)" : " (not counted)");
          });
  section(&out, "Identical ballots", f.identical, [](const IdenticalBallot& x) {
    return printable_path(x.path) + ": the same bytes as " + printable_path(x.same_as) +
           (x.dropped ? " (dropped)" : " (counted)");
  });
  return out;
}
