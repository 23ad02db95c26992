// Scoring a small hand-made poll whose results are known: ties and the
// tie-break, duplicate names within a ballot, empty fields, folding,
// merges by the alias file, the organiser's points.
#include "tally/count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tally/aliases.h"
#include "tally/points.h"
#include "tests/tally/tally_fixture.h"

namespace {

struct Row {
  int rank;
  std::string name;
  long long points, ballots;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.rank << " " << r.name << " " << r.points << " " << r.ballots;
}

std::vector<Row> rows(const Results& r, const char* category) {
  std::vector<Row> out;
  for (const ResultRow& x : r.tables[cat(category)])
    out.push_back({x.rank, x.name, x.points, x.ballots});
  return out;
}

Results count(const TempDir& dir, const std::string& aliases = "",
              const std::string& points_file = "") {
  Collection files;
  collect_ballots({dir.path}, {}, &files);
  PointsTable points = default_points();
  std::string error;
  EXPECT_TRUE(parse_points(points_file, &points, &error)) << error;
  AliasTable table;
  EXPECT_TRUE(parse_aliases(aliases, &table, &error)) << error;
  Results r;
  count_ballots(&files, points, table, &r);
  return r;
}

// The poll: four ballots.
void cast_poll(const TempDir& dir) {
  put_ballot(dir, "a.DAT",
             {{cat("vga"), 0, "Moth"},
              {cat("vga"), 1, "Lumen"},
              {cat("ansi"), 0, "Cobalt Jack"},
              {cat("ansi"), 5, "Lumen/Sunrise"}});
  // "  MOTH " is Moth again, at a lower place: it counts once, at second.
  put_ballot(dir, "b.DAT",
             {{cat("vga"), 0, "Lumen"},
              {cat("vga"), 1, "Moth"},
              {cat("vga"), 2, "  MOTH "},
              {cat("ansi"), 0, "Cobalt Jak"},
              {cat("ansi"), 9, "Lumen"}});
  // Empty fields in between count for nothing.
  put_ballot(dir, "c.DAT",
             {{cat("vga"), 0, "Pyx"}, {cat("vga"), 1, "Zed"}, {cat("vga"), 4, "Lumen/Sunrise"}});
  put_ballot(dir, "d.DAT",
             {{cat("vga"), 0, "Orb"},
              {cat("vga"), 4, "Zed"},
              {cat("bots"), 0, "Caf\x82"},
              {cat("bots"), 1, "CAF\x90"}});
}

TEST(Count, TiesShareARankAndFirstPlacesBreakThem) {
  TempDir dir;
  cast_poll(dir);
  const Results r = count(dir);
  EXPECT_EQ(r.ballots_counted, 4);
  // Moth and Lumen: 9 points, one first and one second each: equal.
  // Orb and Pyx: 5 points from one first each: equal, above Zed's 5
  // points from a second and a fifth.
  EXPECT_EQ(rows(r, "vga"), (std::vector<Row>{{1, "Lumen", 9, 2},
                                              {1, "Moth", 9, 2},
                                              {3, "Orb", 5, 1},
                                              {3, "Pyx", 5, 1},
                                              {5, "Zed", 5, 2},
                                              {6, "Lumen/Sunrise", 1, 1}}));
  // Places VI to X come from the second ANSI record.
  EXPECT_EQ(rows(r, "ansi"), (std::vector<Row>{{1, "Cobalt Jack", 10, 1},
                                               {1, "Cobalt Jak", 10, 1},
                                               {3, "Lumen/Sunrise", 5, 1},
                                               {4, "Lumen", 1, 1}}));
  // Code page 437 comes out as UTF-8; é and É fold together, so the
  // second is the same name twice in one ballot.
  EXPECT_EQ(rows(r, "bots"), (std::vector<Row>{{1, "Café", 5, 1}}));
  EXPECT_TRUE(rows(r, "rip").empty());
  EXPECT_TRUE(r.merges.empty());
}

TEST(Count, TheAliasFileMergesAndOnlyInItsCategory) {
  TempDir dir;
  cast_poll(dir);
  const Results r = count(dir,
                          "# merges agreed\n"
                          "Cobalt Jack = cobalt jak\n"
                          "ansi: Lumen = Lumen/Sunrise\n");
  EXPECT_EQ(rows(r, "ansi"), (std::vector<Row>{{1, "Cobalt Jack", 20, 2}, {2, "Lumen", 6, 2}}));
  // Not merged in vga: the ansi line is for ansi alone.
  EXPECT_EQ(rows(r, "vga").back(), (Row{6, "Lumen/Sunrise", 1, 1}));
  ASSERT_EQ(r.merges.size(), 2u);
  EXPECT_EQ(r.merges[0].category, cat("ansi"));
  EXPECT_EQ(r.merges[0].canonical, "Cobalt Jack");
  EXPECT_EQ(r.merges[0].spelling, "Cobalt Jak");
  EXPECT_EQ(r.merges[1].spelling, "Lumen/Sunrise");
  EXPECT_EQ(r.merges[1].ballots, 1);
}

TEST(Count, TheOrganisersPointsAndPlaceCounts) {
  TempDir dir;
  cast_poll(dir);
  const Results r = count(dir, "", "top5 = 10 0 0 0 1\nansi = 1 1 1 1 1 1 1 1 1 100\n");
  EXPECT_EQ(rows(r, "vga"), (std::vector<Row>{{1, "Lumen", 10, 2},
                                              {1, "Moth", 10, 2},
                                              {3, "Orb", 10, 1},
                                              {3, "Pyx", 10, 1},
                                              {5, "Zed", 1, 2},
                                              {6, "Lumen/Sunrise", 1, 1}}));
  EXPECT_EQ(rows(r, "ansi").front(), (Row{1, "Lumen", 100, 1}));
  const ResultRow& zed = r.tables[cat("vga")][4];
  EXPECT_EQ(zed.places[1], 1);
  EXPECT_EQ(zed.places[4], 1);
  EXPECT_EQ(zed.places[0], 0);
}

TEST(Count, TheSpellingMostBallotsUsedNamesAFoldedGroup) {
  TempDir dir;
  put_ballot(dir, "a.DAT", {{cat("lit"), 0, "the quill"}});
  put_ballot(dir, "b.DAT", {{cat("lit"), 0, "The Quill"}});
  put_ballot(dir, "c.DAT", {{cat("lit"), 0, " The Quill"}});
  put_ballot(dir, "d.DAT", {{cat("lit"), 0, "THE QUILL"}});
  // The no-break space (Alt+255) at either end is a blank like any.
  put_ballot(dir, "e.DAT", {{cat("lit"), 0, "\xFFThe Quill\xFF "}});
  EXPECT_EQ(rows(count(dir), "lit"), (std::vector<Row>{{1, "The Quill", 25, 5}}));
}

TEST(Count, AFileChangedAfterItWasCheckedIsNotCounted) {
  TempDir dir;
  put_ballot(dir, "a.DAT", {{cat("vga"), 0, "Moth"}});
  put_ballot(dir, "b.DAT", {{cat("vga"), 0, "Orb"}});
  Collection files;
  collect_ballots({dir.path}, {}, &files);
  put_ballot(dir, "b.DAT", {{cat("vga"), 0, "Orb!"}});
  Results r;
  count_ballots(&files, default_points(), AliasTable{}, &r);
  EXPECT_EQ(r.ballots_counted, 1);
  EXPECT_EQ(rows(r, "vga"), (std::vector<Row>{{1, "Moth", 5, 1}}));
  ASSERT_EQ(files.refused.size(), 1u);
  EXPECT_EQ(files.refused[0].reason, "changed while it was being counted");
}

}  // namespace
