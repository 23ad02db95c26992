// The command line: GNU-style long options, read once at start.
#pragma once

#include <cstddef>

#include "common/command_line.h"

struct Options {
  const char* ballots;   // --ballots DIR: the spool, overriding ballot_dir
  const char* door;      // --door FILE: a door run for the caller FILE describes
  const char* settings;  // --settings FILE: the settings, found by no search
  bool help;             // --help: say how to call the program, and stop
  bool version;          // --version: say which program this is, and stop
};

extern Options options;

constexpr std::size_t OPTIONS_ERROR_MAX = COMMAND_LINE_FAULT_MAX;

// Reads argv[1..argc-1] into *out ("--name VALUE", "--name=VALUE", "--"
// ending the options). False, with one line in error, on an unknown
// option, a missing or unwanted value, or an argument the program does not
// take.
bool parse_options(int argc, char* const* argv, Options* out, char* error);

// What --help prints: every option and environment variable.
void print_help();

// Parses the real command line into options; on an error prints the line
// and points to --help, then exits with the usage status. --help and
// --version are answered here, before anything needs a terminal, and end
// with "write error" and the output error status when standard output
// did not take them.
void load_options(int argc, char* const* argv);
