// Everything the text report holds, for scripts.
#include <cstdio>

#include "tally/report.h"

namespace {

std::string str(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    // Where char is signed, a byte of a UTF-8 sequence would be negative and be taken for a
    // control character below.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += ch;
    } else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      q += u;
    } else {
      q += ch;
    }
  }
  return q + "\"";
}

// A JSON array with one item per line; `item` must return finished JSON, as nothing is escaped
// here. An empty list gives "[]" on one line.
template <typename T, typename F>
std::string array(const std::vector<T>& items, F item) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ",\n    " : "\n    ") + item(items[i]);
  return s + (items.empty() ? "]" : "\n  ]");
}

// Reads exactly n values, so v must hold at least that many; both callers pass the category's
// number of places.
std::string numbers(const long long* v, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += std::to_string(v[i]);
  }
  return s + "]";
}

}  // namespace

std::string report_json(const Report& r) {
  std::string out = "{\n  \"tie_break\": " + str(TIE_BREAK_RULE) + ",\n  \"categories\": [";
  // Tracks the first category shown rather than testing c == 0: with --category the only one shown
  // may have a higher index, and a comma before it would be invalid JSON.
  bool first = true;
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (!report_shows(r, c)) continue;
    const Category& cat = CATEGORIES[c];
    const std::vector<long>& pts = r.points.per_place[c];
    // A copy, because the table holds long and `numbers` reads long long.
    std::vector<long long> per_place(pts.begin(), pts.end());
    out += std::string(first ? "\n" : ",\n") + "    {\"name\": " + str(cat.name) +
           ", \"places\": " + std::to_string(cat.places) +
           ", \"points_per_place\": " + numbers(per_place.data(), cat.places) + ", \"results\": [";
    first = false;
    const std::vector<ResultRow>& rows = r.results.tables[c];
    for (std::size_t i = 0; i < rows.size(); ++i)
      out += std::string(i ? "," : "") + "\n      {\"rank\": " + std::to_string(rows[i].rank) +
             ", \"name\": " + str(rows[i].name) +
             ", \"points\": " + std::to_string(rows[i].points) +
             ", \"ballots\": " + std::to_string(rows[i].ballots) +
             ", \"place_counts\": " + numbers(rows[i].places.data(), cat.places) + "}";
    // Closes the results array and the category's object, on the same line when there were no
    // rows.
    out += rows.empty() ? "]}" : "\n    ]}";
  }
  out += "\n  ],\n";
  // From here on the category option has no effect: the file lists, the merges and the counts
  // cover the whole poll.
  const Collection& f = r.files;
  out += "  \"files_read\": " + std::to_string(f.files_read) + ",\n";
  out += "  \"ballots_counted\": " + std::to_string(r.results.ballots_counted) + ",\n";
  out += "  \"not_counted\": " +
         array(f.refused,
               [](const RefusedFile& x) {
                 // Paths are escaped twice, for two readers. printable_path turns a stray byte
                 // 0xFF into the four characters \xFF, and str then doubles the backslash, so a
                 // JSON parser gives back \xFF as text.
                 return "{\"file\": " + str(printable_path(x.path)) +
                        ", \"offset\": " + std::to_string(x.offset) +
                        ", \"reason\": " + str(x.reason) + "}";
               }) +
         ",\n";
  out += "  \"merges\": " +
         array(r.results.merges,
               [](const Merge& m) {
                 // Names here go through str alone, unlike the paths, handles and voters in the
                 // other lists.
                 return "{\"category\": " + str(CATEGORIES[m.category].name) +
                        ", \"canonical\": " + str(m.canonical) +
                        ", \"spelling\": " + str(m.spelling) +
                        ", \"ballots\": " + std::to_string(m.ballots) + "}";
               }) +
         ",\n";
  out += "  \"replaced\": " +
         array(f.replaced,
               [](const ReplacedBallot& x) {
                 return "{\"file\": " + str(printable_path(x.path)) +
                        ", \"by\": " + str(printable_path(x.by)) +
                        ", \"voter\": " + str(printable_path(x.voter)) + "}";
               }) +
         ",\n";
  out += "  \"contested\": " +
         array(f.contested,
               [](const ContestedBallot& x) {
                 return "{\"file\": " + str(printable_path(x.path)) +
                        ", \"handle\": " + str(printable_path(x.handle)) +
                        ", \"voter\": " + str(printable_path(x.voter)) +
                        ", \"counted\": " + (x.counted ? "true" : "false") + "}";
               }) +
         ",\n";
  out += "  \"identical\": " +
         array(f.identical,
               [](const IdenticalBallot& x) {
                 return "{\"file\": " + str(printable_path(x.path)) +
                        ", \"same_as\": " + str(printable_path(x.same_as)) +
                        ", \"dropped\": " + (x.dropped ? "true" : "false") + "}";
               }) +
         "\n}\n";
  return out;
}
