// Suggested variants: what resembles what, and that the lines written
// read back as an alias file that merges them.
#include "tally/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tally/aliases.h"
#include "tally/count.h"
#include "tests/tally/tally_fixture.h"

namespace {

// Ranks follow the order of the list and nothing is sorted here, so callers give the names with
// the most ballots first.
Results results_of(const std::vector<std::pair<std::string, long long>>& names,
                   int category = cat("vga")) {
  Results r;
  int rank = 1;
  for (const auto& [name, ballots] : names)
    r.tables[category].push_back({rank++, name, ballots * 5, ballots, {}});
  return r;
}

TEST(Suggest, WhatResemblesWhat) {
  // The limits show in pairs. Pyx and Pxy match as a swap, while Pyx and Pix are too short for a
  // changed letter. Two missing letters are accepted in "Starfield Express", but "Cobalt Jo" is
  // three edits from "Cobalt Jack" and is not. "Of Course" has no name before its "of", so it
  // isn't read as a group tag.
  const struct {
    const char* a;
    const char* b;
    const char* why;  // nullptr: not suggested
  } cases[] = {
      {"Cobalt Jack", "CobaltJack", "the same letters, other spacing"},
      {"Cobalt Jack", "cobalt  jack", "the same letters, other spacing"},
      {"Cobalt Jack", "Cobalt\u00A0Jack", "the same letters, other spacing"},
      {"Moth", "Moth.", "the same without punctuation or group tag"},
      {"Moth", "Moth/Sunrise", "the same without punctuation or group tag"},
      {"Moth", "moth of sunrise", "the same without punctuation or group tag"},
      {"Lumen", "Lumne", "two letters swapped"},
      {"Pyx", "Pxy", "two letters swapped"},
      {"Cobalt Jack", "Cobalt Jock", "a few letters apart"},
      {"Cobalt Jack", "Cobalt Jacky", "a few letters apart"},
      {"Starfield Express", "Starfeld Expres", "a few letters apart"},
      {"Pyx", "Pix", nullptr},  // too short for a letter to differ
      {"Moth", "Math", nullptr},
      {"Cobalt Jack", "Cobalt Jo", nullptr},
      {"Lumen", "Orbit", nullptr},
      {"Of", "Of Course", nullptr},
  };
  for (const auto& c : cases) {
    // The first name gets three ballots and the second one, which settles which is the name and
    // which the variant. The -1 asks for no single category.
    const std::vector<Suggestion> s = suggest_variants(results_of({{c.a, 3}, {c.b, 1}}), -1);
    if (c.why == nullptr) {
      EXPECT_TRUE(s.empty()) << c.a << " / " << c.b << ": " << suggestions_text(s);
      continue;
    }
    ASSERT_EQ(s.size(), 1u) << c.a << " / " << c.b;
    EXPECT_EQ(s[0].name, c.a);
    EXPECT_EQ(s[0].ballots, 3);
    ASSERT_EQ(s[0].variants.size(), 1u);
    EXPECT_EQ(s[0].variants[0].name, c.b);
    EXPECT_EQ(s[0].variants[0].ballots, 1);
    // Compares the text of the two C strings; EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(s[0].variants[0].why, c.why) << c.a << " / " << c.b;
  }
}

TEST(Suggest, EditDistanceCountsASwapAsOneAndStopsPastTheLimit) {
  // Past the limit the result is limit + 1, not the true distance: "a" to "bcdef" takes 5 edits,
  // but with a limit of 2 it gives 3.
  const struct {
    const char32_t* a;
    const char32_t* b;
    int limit, distance;
  } cases[] = {
      {U"kitten", U"sitting", 5, 3}, {U"abcd", U"abdc", 2, 1},      {U"", U"abc", 5, 3},
      {U"abc", U"abc", 0, 0},        {U"kitten", U"sitting", 2, 3}, {U"a", U"bcdef", 2, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_distance(c.a, c.b, c.limit), c.distance);
}

TEST(Suggest, GroupsChainsUnderTheCommonestNameAsLinesTheAliasFileTakes) {
  // Cobalt Jack ~ CobaltJack ~ Cobalt Jak: one group, one line.
  Results r = results_of(
      {{"Cobalt Jack", 9}, {"CobaltJack", 2}, {"Moth", 2}, {"Cobalt Jak", 1}, {"moth.", 1}});
  const std::vector<Suggestion> s = suggest_variants(r, -1);
  const std::string text = suggestions_text(s);
  EXPECT_EQ(text,
            "# vga: \"Cobalt Jack\", 9 ballots\n"
            "#   \"CobaltJack\", 2 ballots: the same letters, other spacing\n"
            "#   \"Cobalt Jak\", 1 ballot: a few letters apart\n"
            "vga: Cobalt Jack = CobaltJack, Cobalt Jak\n"
            "\n"
            "# vga: \"Moth\", 2 ballots\n"
            "#   \"moth.\", 1 ballot: the same without punctuation or group tag\n"
            "vga: Moth = moth.\n"
            "\n");
  AliasTable t;
  std::string error;
  // The whole text can be parsed as it stands because the explanations begin with "#", which the
  // alias file takes as comments.
  ASSERT_TRUE(parse_aliases(text, &t, &error)) << error;
  ASSERT_NE(alias_for(t, cat("vga"), "cobalt jak"), nullptr);
  EXPECT_EQ(*alias_for(t, cat("vga"), "cobalt jak"), "Cobalt Jack");
  // The suggested line carries the prefix "vga:", so the merge must not reach other categories.
  EXPECT_EQ(alias_for(t, cat("bots"), "cobalt jak"), nullptr);
}

TEST(Suggest, OnlyWithinACategoryAndOnlyTheOneAskedFor) {
  Results r = results_of({{"Lumen", 3}});
  r.tables[cat("bots")].push_back({1, "Lumne", 5, 1, {}});
  r.tables[cat("lit")].push_back({1, "Quill", 5, 1, {}});
  r.tables[cat("lit")].push_back({2, "Qiull", 5, 1, {}});
  // Lumen and Lumne are a swap apart but stand in different categories, so the one suggestion is
  // the pair in lit.
  EXPECT_EQ(suggest_variants(r, -1).size(), 1u);
  EXPECT_TRUE(suggest_variants(r, cat("vga")).empty());
}

}  // namespace
