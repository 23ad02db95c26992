/*
 * Turns argv into a run of options and operands matched against the caller's table, and words the
 * messages and exit statuses that go with them. A caller makes a CommandLine once, then calls
 * next_argument until it returns END or FAULT; the reading position lives in that struct. The
 * program name is shared state: the messages here use it, so set_program_name belongs before them.
 * Help and version text go to standard output, which is flushed and checked before the exit status
 * is chosen.
 */
#include "common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "common/shown_text.h"
#include "common/version.h"

namespace {

// Room for the name of any program of the family, however it was started.
constexpr std::size_t PROGRAM_NAME_SIZE = 64;
char name[PROGRAM_NAME_SIZE] = "ballot";

constexpr Argument FAULT = {ArgumentKind::FAULT, nullptr, nullptr};

const OptionSpec* long_option(const CommandLine* line, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < line->spec_count; ++i) {
    const OptionSpec& s = line->specs[i];
    // The text may run on into "=VALUE", so the length decides first: for "--points=x" it is 6,
    // and an abbreviation such as "--poi" matches nothing.
    if (std::strlen(s.name) == length && std::memcmp(s.name, text, length) == 0) return &s;
  }
  return nullptr;
}

const OptionSpec* short_option(const CommandLine* line, char letter) {
  for (std::size_t i = 0; i < line->spec_count; ++i)
    if (line->specs[i].short_name != 0 && line->specs[i].short_name == letter)
      return &line->specs[i];
  return nullptr;
}

// "-r, --recursive" or "    --points FILE": the option's left column;
// the room for a short name only in a table that has one.
void left_column(const OptionSpec& s, bool short_names, char* out, std::size_t size) {
  char short_part[8] = "";
  // Four blanks are as wide as "-r, ", so the long names line up whether or not a row has a short
  // one.
  if (short_names) std::snprintf(short_part, sizeof short_part, "    ");
  if (s.short_name != 0) std::snprintf(short_part, sizeof short_part, "-%c, ", s.short_name);
  std::snprintf(out, size, "%s--%s%s%s", short_part, s.name, s.value_name != nullptr ? " " : "",
                s.value_name != nullptr ? s.value_name : "");
}

}  // namespace

CommandLine command_line_start(int argc, char* const* argv, const OptionSpec* specs,
                               std::size_t spec_count) {
  return {argc, argv, specs, spec_count, 1, false};
}

Argument next_argument(CommandLine* line, char fault[COMMAND_LINE_FAULT_MAX]) {
  while (line->next < line->argc) {
    const char* arg = line->argv[line->next++];
    // A lone "-" is an operand, and so is everything after "--", even if it starts with a dash.
    if (line->options_ended || arg[0] != '-' || arg[1] == '\0')
      return {ArgumentKind::OPERAND, nullptr, arg};
    if (std::strcmp(arg, "--") == 0) {
      line->options_ended = true;
      continue;
    }
    char shown[SHOWN_TEXT_SIZE];
    const OptionSpec* found = nullptr;
    const char* value = nullptr;
    if (arg[1] != '-') {
      // Short options stand alone: "-rv" or "-ofile" finds no row and is reported whole as
      // unknown.
      found = arg[2] == '\0' ? short_option(line, arg[1]) : nullptr;
      show_text(arg, std::strlen(arg), shown);
    } else {
      const char* equals = std::strchr(arg + 2, '=');
      const std::size_t length =
          equals == nullptr ? std::strlen(arg + 2) : static_cast<std::size_t>(equals - (arg + 2));
      found = long_option(line, arg + 2, length);
      if (equals != nullptr) value = equals + 1;
      // The two dashes and the name only, so a value after "=" is not echoed in the fault.
      show_text(arg, length + 2, shown);
    }
    if (found == nullptr) {
      std::snprintf(fault, COMMAND_LINE_FAULT_MAX, "unknown option '%s'", shown);
      return FAULT;
    }
    if (found->value_name == nullptr) {
      // "--flag=" counts as giving a value, since value then points at an empty string and is not
      // null.
      if (value == nullptr) return {ArgumentKind::OPTION, found, nullptr};
      std::snprintf(fault, COMMAND_LINE_FAULT_MAX, "option '--%s' takes no value", found->name);
      return FAULT;
    }
    // The next argument is taken whatever it looks like, so "--points --help" reads "--help" as
    // the value. "--points=" takes nothing more, as value is already set, and ends in the fault
    // below.
    if (value == nullptr && line->next < line->argc) value = line->argv[line->next++];
    if (value != nullptr && *value != '\0') return {ArgumentKind::OPTION, found, value};
    std::snprintf(fault, COMMAND_LINE_FAULT_MAX, "option '--%s' needs a value (%s)", found->name,
                  found->value_name);
    return FAULT;
  }
  return {ArgumentKind::END, nullptr, nullptr};
}

void set_program_name(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  const char* base = argv0;
  for (const char* p = argv0; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::size_t length = std::strlen(base);
#ifdef _WIN32
  // Started as ballot.exe or ballot, it is the same program.
  if (length > 4 &&
      (std::strcmp(base + length - 4, ".exe") == 0 || std::strcmp(base + length - 4, ".EXE") == 0))
    length -= 4;
#endif
  // A path that ends in a separator leaves nothing after it; the earlier name then stands.
  if (length == 0) return;
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length), base);
}

const char* program_name() { return name; }

void exit_usage_fault(const char* fault) {
  std::fprintf(stderr, "%s: %s; try '%s --help'\n", name, fault, name);
  std::exit(EXIT_USAGE_ERROR);
}

void print_option_help(const OptionSpec* specs, std::size_t spec_count) {
  constexpr std::size_t LEFT_SIZE = 48;
  bool short_names = false;
  for (std::size_t i = 0; i < spec_count; ++i)
    short_names = short_names || specs[i].short_name != 0;
  // Two passes: the first finds the widest left column, the second pads each row to it.
  int width = 0;
  for (std::size_t i = 0; i < spec_count; ++i) {
    char left[LEFT_SIZE];
    left_column(specs[i], short_names, left, sizeof left);
    const int n = static_cast<int>(std::strlen(left));
    if (n > width) width = n;
  }
  for (std::size_t i = 0; i < spec_count; ++i) {
    char left[LEFT_SIZE];
    left_column(specs[i], short_names, left, sizeof left);
    std::printf("  %-*s  %s\n", width, left, specs[i].help);
  }
}

void print_version() {
  std::printf(
      "%s %s\n%s\n%s\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      name, ballot_version(), ballot_copyright(), ballot_licence());
}

bool standard_output_written() {
  // Cleared first, so that a nonzero value after the flush can serve as the reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  // A write that failed earlier shows only in ferror, as the last flush may still succeed; the
  // message then has no reason to give.
  if (flushed && !std::ferror(stdout)) return true;
  if (flush_error != 0)
    std::fprintf(stderr, "%s: write error: %s\n", name, std::strerror(flush_error));
  else
    std::fprintf(stderr, "%s: write error\n", name);
  return false;
}

void answer_help_and_version(bool help, bool version, void (*print_help)()) {
  // With both asked for, help wins and the version is not printed.
  if (help) print_help();
  if (!help && version) print_version();
  if (help || version) exit_after_output();
}

void exit_after_output() {
  std::exit(standard_output_written() ? EXIT_SUCCESS : EXIT_OUTPUT_ERROR);
}
