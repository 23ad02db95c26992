// The poll's nine categories and the ballot records behind them.
#pragma once

#include <string_view>

constexpr int CATEGORY_COUNT = 9;
constexpr int MAX_PLACES = 10;

struct Category {
  const char* name;  // as the outputs and --category name it
  int first_record;  // a BallotRecord
  int places;        // five, or ten where two records form one top ten
};

extern const Category CATEGORIES[CATEGORY_COUNT];

// The category called `name` (exactly, lower case), or -1.
int category_index(std::string_view name);

// "vga, rip, ...": for messages that list the choices.
const char* category_names_list();
