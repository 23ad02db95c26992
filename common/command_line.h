// The command line every program of the family reads the same way: GNU
// long options ("--name VALUE" or "--name=VALUE", "-x" for an option with
// a short name, "--" ending the options) from a table, a fault told in one
// line that points to --help, and --help and --version answered on
// standard output, checked to have reached it.
#pragma once

#include <cstddef>

struct OptionSpec {
  const char* name;        // after the "--"
  char short_name;         // 0: none
  const char* value_name;  // nullptr: a flag, which takes no value
  const char* help;        // its line in --help
};

// Where the reading of one command line stands.
struct CommandLine {
  int argc;
  char* const* argv;
  const OptionSpec* specs;
  std::size_t spec_count;
  int next;  // the index of the argument read next
  bool options_ended;
};

// A program's option table holds an OptionSpec `option_spec` in each row beside
// what the option does; the parser reads the specs alone, in the rows'
// order, and `row_of` finds the row an option came from.
template <typename Row, std::size_t N>
struct OptionSpecs {
  static constexpr std::size_t count = N;
  OptionSpec specs[N];
  constexpr explicit OptionSpecs(const Row (&rows)[N]) : specs() {
    for (std::size_t i = 0; i < N; ++i) specs[i] = rows[i].option_spec;
  }
  std::size_t row_of(const OptionSpec* option) const {
    return static_cast<std::size_t>(option - specs);
  }
};

CommandLine command_line_start(int argc, char* const* argv, const OptionSpec* specs,
                               std::size_t spec_count);

enum class ArgumentKind { END, OPTION, OPERAND, FAULT };

struct Argument {
  ArgumentKind kind;
  const OptionSpec* option;  // OPTION: its row
  const char* value;         // OPTION: the value, if it takes one; OPERAND: the argument
};

constexpr std::size_t COMMAND_LINE_FAULT_MAX = 256;

// The next option or operand. FAULT, with one line in `fault`, for an
// unknown option, a missing or empty value, or a value given to a flag.
Argument next_argument(CommandLine* line, char fault[COMMAND_LINE_FAULT_MAX]);

// The name the program was started as (the last part of argv[0]), for its
// messages; "ballot" until it is set.
void set_program_name(const char* argv0);
const char* program_name();

// "NAME: fault; try 'NAME --help'" on standard error, and the usage status.
[[noreturn]] void exit_usage_fault(const char* fault);

// The option rows as --help shows them, one line each, aligned.
void print_option_help(const OptionSpec* specs, std::size_t spec_count);

// The --version text: the name and version, the copyright and the licence.
void print_version();

// With --help, print_help's text; with --version, the version; either
// ends the run as exit_after_output does. Neither: returns.
void answer_help_and_version(bool help, bool version, void (*print_help)());

// Ends a run that wrote only to standard output (--help, --version): 0
// when everything written got there, else "NAME: write error" and the
// output error status.
[[noreturn]] void exit_after_output();

// Whether standard output took everything written to it; if not, says so
// ("NAME: write error: REASON") on standard error.
bool standard_output_written();
