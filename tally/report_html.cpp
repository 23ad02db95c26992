// One self-contained page for the poll's website: the tables and their
// bar charts, styled inline, no scripts and nothing fetched from outside.
#include <cstdio>

#include "tally/report.h"

namespace {

// Both kinds of quote are escaped, so the result fits in an attribute as well as in text. Going
// through the input once keeps the "&" of a new entity from being escaped again. Bytes of
// multi-byte UTF-8 characters pass through unchanged.
std::string esc(const std::string& s) {
  std::string e;
  for (char c : s) {
    switch (c) {
      case '&':
        e += "&amp;";
        break;
      case '<':
        e += "&lt;";
        break;
      case '>':
        e += "&gt;";
        break;
      case '"':
        e += "&quot;";
        break;
      case '\'':
        e += "&#39;";
        break;
      default:
        e += c;
    }
  }
  return e;
}

// The r1, r2 and r3 classes match the row classes written by report_html; rows of lower rank keep
// the plain .bar colour.
constexpr const char* STYLE =
    "body{font-family:sans-serif;margin:2em auto;max-width:52em;padding:0 "
    "1em;color:#222;background:#fafafa}"
    "table{border-collapse:collapse;width:100%;margin-bottom:2em}"
    "th,td{padding:.25em .5em;text-align:left;border-bottom:1px solid #ddd}"
    ".n{text-align:right;font-variant-numeric:tabular-nums}"
    "td.chart{width:40%}"
    ".bar{height:.9em;background:#3465a4}"
    "tr.r1 .bar{background:#c4a000}tr.r2 .bar{background:#888a85}tr.r3 .bar{background:#8f5902}"
    "p.rule{color:#555}";

}  // namespace

std::string report_html(const Report& r) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\"/>\n<title>Results</title>\n<style>";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n<h1>Results</h1>\n";
  out += "<p>" + std::to_string(r.results.ballots_counted) + " ballots counted.</p>\n";
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (!report_shows(r, c)) continue;
    const Category& cat = CATEGORIES[c];
    const std::vector<ResultRow>& rows = r.results.tables[c];
    // The category name is written without esc, as an id and as the heading, so it must stay free
    // of markup characters and spaces.
    out += std::string("<div class=\"category\" id=\"") + cat.name + "\">\n<h2>" + cat.name +
           "</h2>\n";
    // Any size other than ten is shown as "five", so a category with another number of places
    // needs a change here.
    out += "<p>Top " + std::string(cat.places == 10 ? "ten" : "five") + ", points per place " +
           points_list(r.points.per_place[c]) + ".</p>\n";
    // Leaving early also protects the rows.front() below, which needs at least one row. The div is
    // closed here because the usual closing line is skipped.
    if (rows.empty()) {
      out += "<p>No votes.</p>\n</div>\n";
      continue;
    }
    out +=
        "<table>\n<thead><tr><th class=\"n\">Rank</th><th>Name</th><th class=\"n\">Points</th><th "
        "class=\"n\">Ballots</th>"
        "<th>Chart</th></tr></thead>\n<tbody>\n";
    // Bars are scaled to the first row, which relies on the rows being sorted with the most points
    // first.
    const long long best = rows.front().points;
    for (const ResultRow& row : rows) {
      char width[32];
      // 30 points against a best of 40 give "75.0". When the best is 0, as with points set to
      // zero, the width is 0 and nothing is divided. CSS wants a point as the decimal sign, which
      // holds while the program stays in the C locale.
      std::snprintf(
          width, sizeof width, "%.1f",
          best > 0 ? 100.0 * static_cast<double>(row.points) / static_cast<double>(best) : 0.0);
      out += "<tr class=\"r" + std::to_string(row.rank) + "\"><td class=\"n\">" +
             std::to_string(row.rank) + "</td><td>" + esc(row.name) + "</td><td class=\"n\">" +
             std::to_string(row.points) + "</td><td class=\"n\">" + std::to_string(row.ballots) +
             "</td><td class=\"chart\"><div class=\"bar\" style=\"width:" + width +
             "%\"></div></td></tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n";
  }
  out += "<p class=\"rule\">" + esc(TIE_BREAK_RULE) + "</p>\n</body>\n</html>\n";
  return out;
}
