// Spellings that may be one name, for the organiser to review: it only
// suggests, and nothing merges until the lines go into the alias file.
#pragma once

#include <string>
#include <vector>

#include "tally/count.h"

struct Variant {
  std::string name;
  long long ballots;
  const char* why;  // how it resembles the name it is listed under
};

// A name and its likely variants in one category, written as one alias
// line: the name most ballots used first.
struct Suggestion {
  int category;
  std::string name;
  long long ballots;
  std::vector<Variant> variants;
};

// Pairs of names in a category that differ only in spacing, in
// punctuation or a group tag ("name/group", "name of group"), by a
// transposition of two letters or by a few letters for their length,
// joined into groups.
std::vector<Suggestion> suggest_variants(const Results& results, int only_category);

// The groups as alias lines, each after a comment with the vote counts.
std::string suggestions_text(const std::vector<Suggestion>& suggestions);

// Letters changed, inserted, deleted or two neighbours swapped to turn a
// into b (optimal string alignment), or limit + 1 when more than limit.
int edit_distance(const std::u32string& a, const std::u32string& b, int limit);
