// One category as a party system's results.txt: the layout a results
// archive's text importer reads, line by line, by its columns. A ranked
// line is "rank. #entry points pts name"; a tied line leaves the rank
// blank, so the importer gives it the rank above.
#include <cstdio>

#include "tally/report.h"

std::string report_wuhu(const Report& r) {
  const Category& cat = CATEGORIES[r.category];
  std::string out =
      std::string(cat.name) + (cat.places == 10 ? ", top ten" : ", top five") + "\n\n";
  int last_rank = 0;
  int entry = 0;
  for (const ResultRow& row : r.results.tables[r.category]) {
    char rank[16] = "";
    if (row.rank != last_rank) std::snprintf(rank, sizeof rank, "%d.", row.rank);
    last_rank = row.rank;
    char head[64];
    std::snprintf(head, sizeof head, "%5s  #%-4d %6lld pts    ", rank, ++entry, row.points);
    out += head + row.name + "\n";
  }
  return out;
}
