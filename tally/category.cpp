/*
 * Maps each category to its name, first record and number of places. A row's position is the
 * category number that indexes the alias, points and result tables, so the rows can't be reordered
 * alone.
 */
#include "tally/category.h"

#include "ballot/ballot_format.h"

const Category CATEGORIES[CATEGORY_COUNT] = {
    {"vga", REC_VGA, 5},     {"rip", REC_RIP, 5},         {"lit", REC_LIT, 5},
    {"ascii", REC_ASC, 5},   {"worst", REC_JERK, 5},      {"best", REC_STUD, 5},
    {"ansi", REC_ANSI1, 10}, {"alltime", REC_ALLTIME, 5}, {"bots", REC_BOTS, 5},
};

static_assert(REC_ANSI2 == REC_ANSI1 + 1, "the ANSI top ten reads two records in a row");

int category_index(std::string_view name) {
  for (int i = 0; i < CATEGORY_COUNT; ++i)
    if (name == CATEGORIES[i].name) return i;
  return -1;
}

const char* category_names_list() {
  return "vga, rip, lit, ascii, worst, best, ansi, alltime, bots";
}
