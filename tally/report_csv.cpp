// CSV for spreadsheets, and TSV as a results archive imports one
// competition.
#include "tally/report.h"

namespace {

// A spreadsheet takes a cell starting with one of these as a formula;
// scene handles do start with "-" and "=".
constexpr char FORMULA_STARTS[] = "=+-@\t\r";

// A text cell: guarded by a leading "'" against formulas, then quoted as
// RFC 4180 has it where it holds a comma, a quote, a line end or blanks
// at an end.
std::string csv_field(std::string s) {
  if (!s.empty() && std::string_view(FORMULA_STARTS).find(s.front()) != std::string_view::npos)
    s.insert(0, 1, '\'');
  if (s.find_first_of(",\"\r\n") == std::string::npos &&
      (s.empty() || (s.front() != ' ' && s.back() != ' ')))
    return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A tab inside a name would start a new column.
std::string tsv_field(std::string s) {
  for (char& c : s)
    if (c == '\t') c = ' ';
  return s;
}

}  // namespace

// Category names go out unquoted, so they must stay free of commas and quotes.
std::string report_csv(const Report& r) {
  std::string out = "category,rank,name,points,ballots\r\n";
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (!report_shows(r, c)) continue;
    for (const ResultRow& row : r.results.tables[c])
      out += std::string(CATEGORIES[c].name) + "," + std::to_string(row.rank) + "," +
             csv_field(row.name) + "," + std::to_string(row.points) + "," +
             std::to_string(row.ballots) + "\r\n";
  }
  return out;
}

// r.category must be a real index here, which parse_options ensures by refusing TSV without a
// category. The two tabs in a row leave the author column empty.
std::string report_tsv(const Report& r) {
  std::string out;
  for (const ResultRow& row : r.results.tables[r.category])
    out += std::to_string(row.rank) + "\t" + tsv_field(row.name) + "\t\t" +
           std::to_string(row.points) + "\t" + std::to_string(row.ballots) + "\n";
  return out;
}
