// Scoring the counted ballots: points per place, names merged by folding
// and by the organiser's aliases, ranks with the tie-break rule.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tally/aliases.h"
#include "tally/category.h"
#include "tally/collect.h"
#include "tally/points.h"

// Printed with every result.
extern const char TIE_BREAK_RULE[];

struct ResultRow {
  int rank;
  std::string name;  // UTF-8: the alias's canonical name, else the spelling most ballots used
  long long points;
  long long ballots;                         // ballots naming it at any place
  std::array<long long, MAX_PLACES> places;  // how many ballots put it at each place
};

struct Merge {
  int category;
  std::string canonical;
  std::string spelling;  // a spelling the alias file folded into it
  long long ballots;
};

struct Results {
  std::array<std::vector<ResultRow>, CATEGORY_COUNT> tables;  // rank order
  std::vector<Merge> merges;
  long long ballots_counted = 0;
};

// Reads each counted ballot again and scores it. A file that changed
// since it was collected moves from the counted to the refused.
void count_ballots(Collection* files, const PointsTable& points, const AliasTable& aliases,
                   Results* out);
