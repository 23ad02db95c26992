// The outputs: one function per format, each giving the whole text.
//
// The text report and the JSON carry everything the organiser needs to
// check the count (the files not counted, merges, replaced and identical
// ballots); CSV, TSV, the ANSI screen and the HTML page carry the results
// alone, since they are published and file names can tell who voted.
#pragma once

#include <string>
#include <string_view>

#include "tally/collect.h"
#include "tally/count.h"
#include "tally/points.h"

struct Report {
  const Collection& files;
  const Results& results;
  const PointsTable& points;
  int category;  // the one to show, or -1 for all
  int top = 0;   // rows per category on the ANSI screen; 0: all
};

std::string report_text(const Report& r);
std::string report_csv(const Report& r);
std::string report_tsv(
    const Report& r);  // one category: rank, name, author (empty), points, ballots
std::string report_json(const Report& r);
std::string report_ans(const Report& r);  // code page 437, not UTF-8
std::string report_html(const Report& r);
// One category as a party system's results.txt, which results archives
// import: "#" entry numbers, the rank left blank on tied rows, points.
std::string report_wuhu(const Report& r);

// Whether the report shows category c.
inline bool report_shows(const Report& r, int c) { return r.category < 0 || r.category == c; }

// A file name as UTF-8 that can't disturb a terminal: a byte that is not
// valid UTF-8, or a control character, is written as \xNN.
std::string printable_path(std::string_view path);

// "1 file", "2 files": the number and the noun it takes.
std::string count_of(long long n, const char* one, const char* many);

// "5 4 3 2 1"
std::string points_list(const std::vector<long>& per_place);
