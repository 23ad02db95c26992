// The organiser's files: points and aliases, what they take and the one
// line that says what they don't.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tally/aliases.h"
#include "tally/names.h"
#include "tally/points.h"
#include "tests/tally/tally_fixture.h"

namespace {

// The length of a per_place list is the number of places the category scores, first place first:
// five for vga, ten for ansi.
TEST(Points, DefaultsAndTheFilesLines) {
  const PointsTable d = default_points();
  EXPECT_EQ(d.per_place[cat("vga")], (std::vector<long>{5, 4, 3, 2, 1}));
  EXPECT_EQ(d.per_place[cat("ansi")], (std::vector<long>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

  // A category's own line wins over top5, before or after it.
  PointsTable t = default_points();
  std::string error;
  // The text mixes a UTF-8 byte order mark, CRLF and LF endings, a blank line, an indented key and
  // an equals sign without spaces. The worst line stands before top5 on purpose: applying lines
  // simply in order would turn its 1 1 1 1 1 into 3 2 1 0 0.
  ASSERT_TRUE(
      parse_points("\xEF\xBB\xBF# ours\r\nworst = 1 1 1 1 1\ntop5 = 3 2 1 0 0\r\n\n  top10=20 0 0 "
                   "0 0 0 0 0 0 1\n",
                   &t, &error))
      << error;
  EXPECT_EQ(t.per_place[cat("vga")], (std::vector<long>{3, 2, 1, 0, 0}));
  EXPECT_EQ(t.per_place[cat("bots")], (std::vector<long>{3, 2, 1, 0, 0}));
  EXPECT_EQ(t.per_place[cat("worst")], (std::vector<long>{1, 1, 1, 1, 1}));
  EXPECT_EQ(t.per_place[cat("ansi")], (std::vector<long>{20, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// Both refusal tests use this, but differently: the points test takes error as the start of the
// message, the alias test as the whole of it. The leading number is the line in the text, with
// blank and comment lines counted.
struct Bad {
  const char* text;
  const char* error;
};

TEST(Points, WhatItRefuses) {
  // The number cases go one step wrong each: a place too few, one too many, a sign, a trailing
  // letter, a value too big for a long, and 1000001, just past the limit.
  const Bad cases[] = {
      {"top5 = 5 4 3 2\n", "1: top5 needs 5 whole numbers from 0 to 1000000, one per place"},
      {"top5 = 5 4 3 2 1 0\n", "1: top5 needs 5 whole numbers"},
      {"\ntop10 = 5 4 3 2 1\n", "2: top10 needs 10 whole numbers"},
      {"top5 = 5 4 3 2 -1\n", "1: top5 needs 5"},
      {"top5 = 5 4 3 2 1x\n", "1: top5 needs 5"},
      {"top5 = 5 4 3 2 99999999999999999999\n", "1: top5 needs 5"},
      {"top5 = 5 4 3 2 1000001\n", "1: top5 needs 5"},
      {"ansi = 5 4 3 2 1\n", "1: ansi needs 10"},
      {"top3 = 3 2 1\n", "1: unknown key \"top3\" (top5, top10 or a category: vga, rip"},
      {"asc = 5 4 3 2 1\n", "1: unknown key \"asc\""},
      {"top5 5 4 3 2 1\n", "1: expected \"key = value\""},
      {"top5 = 5 4 3 2 \xff\n", "1: not valid UTF-8"},
      {"top5 = 5 4 3 2 1\x1b\n", "1: holds a control character"},
  };
  for (const Bad& b : cases) {
    PointsTable t = default_points();
    std::string error;
    EXPECT_FALSE(parse_points(b.text, &t, &error)) << b.text;
    // rfind with position 0 can match only at the start, so this is a prefix test, and a mismatch
    // gives npos. It lets the cases leave out the long tail of a message.
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gives " << error;
  }
}

// Folds the spelling before the lookup, and turns a null result into "-" so that the tables can
// state "no alias" as plain text.
std::string canonical(const AliasTable& t, const char* category, const std::string& spelling) {
  const std::string* c = alias_for(t, cat(category), fold_name(spelling));
  return c == nullptr ? "-" : *c;
}

TEST(Aliases, LinesForAllAndForOneCategory) {
  AliasTable t;
  std::string error;
  ASSERT_TRUE(
      parse_aliases("Cobalt Jack = cobalt jak,  CJ , Kobalt Jack\n"
                    "# a comment\n"
                    "ansi: Lumen = Lumen/Sunrise\n"
                    "Lumen = Lumen of Sunrise\n"
                    "Cobalt Jack = C. Jack\n"  // more of the same name on another line
                    "Re: Mix = Re Mix\n"       // a colon that is no category
                    "Smith, Jones = S&J\n",    // a comma in the canonical name
                    &t, &error))
      << error;
  // A canonical name counts as a spelling of itself, so "cobalt jack" finds "Cobalt Jack". A line
  // for all still reaches ansi, which has a Lumen line of its own. "Cobalt" and "smith" find
  // nothing, as only whole names match.
  const struct {
    const char* category;
    const char* spelling;
    const char* canonical;
  } cases[] = {
      {"vga", "COBALT JAK", "Cobalt Jack"}, {"vga", " cj ", "Cobalt Jack"},
      {"bots", "C. Jack", "Cobalt Jack"},   {"vga", "cobalt jack", "Cobalt Jack"},
      {"ansi", "lumen/sunrise", "Lumen"},   {"vga", "Lumen/Sunrise", "-"},
      {"vga", "Lumen of Sunrise", "Lumen"}, {"ansi", "Lumen of Sunrise", "Lumen"},
      {"lit", "re mix", "Re: Mix"},         {"vga", "Cobalt", "-"},
      {"vga", "s&j", "Smith, Jones"},       {"vga", "smith", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(canonical(t, c.category, c.spelling), c.canonical) << c.spelling;
}

TEST(Aliases, WhatItRefuses) {
  // Clashes are found on folded names but reported as written, hence "CJ" against cj. A name can't
  // be a variant in one line and canonical in another of the same scope, which would make a chain.
  const Bad cases[] = {
      {"Cobalt Jack\n", "1: expected \"key = value\""},
      {" = cj\n", "1: no canonical name before \"=\""},
      {"ansi: = cj\n", "1: no canonical name before \"=\""},
      {"Cobalt Jack = cj,, kj\n", "1: an empty variant"},
      {"Cobalt Jack =\n", "1: an empty variant"},
      {"Cobalt Jack = cj\nMoth = CJ\n", "2: \"CJ\" is already a spelling of \"Cobalt Jack\""},
      {"Cobalt Jack = cj\nMoth = cobalt jack\n", "2: \"cobalt jack\" is itself a canonical name"},
      {"Cobalt Jack = cj\nCJ = C J\n", "2: \"CJ\" is already a spelling of \"Cobalt Jack\""},
      {"vga: A = x\nvga: B = x\n", "2: \"x\" is already a spelling of \"A\""},
      {"Caf\xc3 = x\n", "1: not valid UTF-8"},
      {"# ascii is the category\nasc: Lumen = Lumen/Sunrise\n",
       "2: unknown category \"asc\" (vga, rip, lit, ascii, worst, best, ansi, alltime, bots)"},
  };
  for (const Bad& b : cases) {
    AliasTable t;
    std::string error;
    EXPECT_FALSE(parse_aliases(b.text, &t, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
  // One spelling may go to different names in different scopes.
  AliasTable t;
  std::string error;
  EXPECT_TRUE(parse_aliases("vga: A = x\nbots: B = x\nC = x\n", &t, &error)) << error;
  // The line for all also gives x, to C, yet vga keeps A: a category's own line comes before the
  // general one.
  EXPECT_EQ(canonical(t, "vga", "x"), "A");
  EXPECT_EQ(canonical(t, "lit", "x"), "C");
  // A colon after anything but a lower-case word belongs to the name.
  EXPECT_TRUE(parse_aliases("Dr: Who = Dr Who\n", &t, &error)) << error;
  EXPECT_EQ(canonical(t, "vga", "dr who"), "Dr: Who");
}

}  // namespace
