// The results as an ANSI screen: code page 437, 80 columns, bars in block
// characters, as any ANSI viewer shows them.
#include <algorithm>
#include <cstdio>

#include "tally/names.h"
#include "tally/report.h"

namespace {

// Every line stays within 79 columns: a line of 80 makes some viewers
// wrap before the line ends, and the next line would start one too low.
constexpr int LINE_COLUMNS = 79;
constexpr int NAME_CELLS = 30;
constexpr int BAR_CELLS = 36;

constexpr unsigned char FULL_BLOCK = 0xDB;
constexpr unsigned char LEFT_HALF_BLOCK = 0xDD;

constexpr const char* RESET = "\x1b[0m";
constexpr const char* TITLE = "\x1b[0;1;37;44m";
constexpr const char* HEADING = "\x1b[0;1;36m";
constexpr const char* SUBHEADING = "\x1b[0;36m";
constexpr const char* RANK = "\x1b[0;1;33m";
constexpr const char* NAME = "\x1b[0;1;37m";
constexpr const char* POINTS = "\x1b[0;37m";
constexpr const char* NOTE = "\x1b[0;1;30m";
// The bars' colours by rank: gold, silver, bronze, then blue.
constexpr const char* BARS[4] = {"\x1b[0;1;33m", "\x1b[0;1;37m", "\x1b[0;33m", "\x1b[0;34m"};

constexpr const char* EOL = "\r\n";

// Marks a name cut to fit its cells.
constexpr char CUT_MARK = static_cast<char>(0xAF);  // »

std::string fit(std::string cp437, int cells) {
  const bool cut = cp437.size() > static_cast<std::size_t>(cells);
  cp437.resize(static_cast<std::size_t>(cells), ' ');
  if (cut) cp437.back() = CUT_MARK;
  return cp437;
}

// The bar for `points` of `best`, in half cells.
std::string bar(long long points, long long best) {
  const long long halves = best > 0 ? (points * 2 * BAR_CELLS + best / 2) / best : 0;
  std::string b(static_cast<std::size_t>(halves / 2), static_cast<char>(FULL_BLOCK));
  if (halves % 2) b += static_cast<char>(LEFT_HALF_BLOCK);
  return b;
}

// Words wrapped into lines of at most LINE_COLUMNS.
std::vector<std::string> wrap(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > LINE_COLUMNS)
      lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + word;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string report_ans(const Report& r) {
  std::string out = RESET;
  const std::string title = "R E S U L T S";
  const int pad = (LINE_COLUMNS - static_cast<int>(title.size())) / 2;
  out += TITLE + fit(std::string(static_cast<std::size_t>(pad), ' ') + title, LINE_COLUMNS) +
         RESET + EOL;
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (!report_shows(r, c)) continue;
    const Category& cat = CATEGORIES[c];
    const std::vector<ResultRow>& rows = r.results.tables[c];
    out += EOL;
    out += std::string(HEADING) + cat.name + SUBHEADING +
           (cat.places == 10 ? " top ten, " : " top five, ") +
           std::to_string(r.results.ballots_counted) + " ballots" + RESET + EOL;
    if (rows.empty()) out += std::string(NOTE) + "  no votes" + RESET + EOL;
    const long long best = rows.empty() ? 0 : rows.front().points;
    const std::size_t shown =
        r.top > 0 ? std::min(rows.size(), static_cast<std::size_t>(r.top)) : rows.size();
    for (std::size_t i = 0; i < shown; ++i) {
      const ResultRow& row = rows[i];
      char head[16], pts[16];
      std::snprintf(head, sizeof head, " %3d. ", row.rank);
      std::snprintf(pts, sizeof pts, "%5lld ", row.points);
      out += std::string(RANK) + head + NAME + fit(utf8_to_cp437(row.name), NAME_CELLS) + " " +
             POINTS + pts + BARS[std::min(row.rank, 4) - 1] + bar(row.points, best) + RESET + EOL;
    }
    if (shown < rows.size())
      out += std::string(NOTE) + "  and " + std::to_string(rows.size() - shown) + " more" + RESET +
             EOL;
  }
  out += EOL;
  for (const std::string& line : wrap(TIE_BREAK_RULE))
    out += std::string(NOTE) + line + RESET + EOL;
  return out;
}
