// The tally's command line, read by the family's parser (GNU style:
// "--points FILE" or "--points=FILE", "--" ends the options).
#pragma once

#include <string>
#include <vector>

#include "tally/collect.h"

enum class Format { TEXT, CSV, TSV, JSON, ANS, HTML, WUHU };

struct Options {
  std::vector<std::string> paths;
  bool recursive = false;
  bool suggest = false;
  bool drop_identical = false;
  bool help = false;
  bool version = false;
  Format format = Format::TEXT;
  int category = -1;  // -1: all
  Contested contested = Contested::LATEST;
  int top = 10;  // rows per category on the ANSI screen; 0: all
  std::string points_file;
  std::string aliases_file;
  std::string keys_file;
};

// False with one line in *error for a command line it can't take.
bool parse_options(int argc, char* const* argv, Options* o, std::string* error);

// What --help prints, to standard output.
void print_help();
