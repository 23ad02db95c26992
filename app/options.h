// The command line: GNU-style long options, read once at start.
#pragma once

#include <cstddef>

struct Options {
  const char* ballots;  // --ballots DIR: the spool, overriding ballot_dir
  const char* door;     // --door FILE: a door run for the caller FILE describes
};

extern Options options;

constexpr std::size_t OPTIONS_ERROR_MAX = 256;

// Reads argv[1..argc-1] into *out ("--name VALUE", "--name=VALUE", "--"
// ending the options). False, with one line in error, on an unknown
// option, a missing or unwanted value, or an argument the program does not
// take.
bool parse_options(int argc, char* const* argv, Options* out, char* error);

// Parses the real command line into options; on an error prints the line
// and points to --help, then exits with the usage status.
void load_options(int argc, char* const* argv);
