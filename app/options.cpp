#include "app/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/exit_status.h"
#include "app/shown_text.h"

Options options;

namespace {

// One row per option. A row with a value_name takes a value into `value`;
// one without is a flag set in `flag`.
struct OptionRow {
  const char* name;  // after the "--"
  const char* value_name;
  const char* Options::*value;
  bool Options::*flag;
  const char* help;
};

constexpr OptionRow OPTION_ROWS[] = {
    {"ballots", "DIR", &Options::ballots, nullptr, "keep each ballot under its own name in the spool DIR"},
    {"door", "FILE", &Options::door, nullptr, "run as a BBS door for the caller the drop file FILE describes"},
};

__attribute__((format(printf, 2, 3))) bool fail(char* error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(error, OPTIONS_ERROR_MAX, format, args);
  va_end(args);
  return false;
}

const OptionRow* find_row(const char* name, std::size_t length) {
  for (const OptionRow& row : OPTION_ROWS)
    if (std::strlen(row.name) == length && std::memcmp(row.name, name, length) == 0) return &row;
  return nullptr;
}

}  // namespace

bool parse_options(int argc, char* const* argv, Options* out, char* error) {
  *out = Options{};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    char shown[SHOWN_TEXT_SIZE];
    show_text(arg, std::strlen(arg), shown);
    if (options_ended || arg[0] != '-' || arg[1] == '\0') return fail(error, "unexpected argument '%s'", shown);
    if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (arg[1] != '-') return fail(error, "unknown option '%s'", shown);
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    const std::size_t name_length = equals == nullptr ? std::strlen(name) : static_cast<std::size_t>(equals - name);
    const OptionRow* row = find_row(name, name_length);
    if (row == nullptr) {
      show_text(arg, name_length + 2, shown);
      return fail(error, "unknown option '%s'", shown);
    }
    if (row->value_name == nullptr) {
      if (equals != nullptr) return fail(error, "option '--%s' takes no value", row->name);
      out->*(row->flag) = true;
      continue;
    }
    const char* value = equals != nullptr ? equals + 1 : (i + 1 < argc ? argv[++i] : nullptr);
    if (value == nullptr || *value == '\0')
      return fail(error, "option '--%s' needs a value (%s)", row->name, row->value_name);
    out->*(row->value) = value;
  }
  return true;
}

void load_options(int argc, char* const* argv) {
  char error[OPTIONS_ERROR_MAX];
  if (!parse_options(argc, argv, &options, error)) {
    std::fprintf(stderr, "ballot: %s; try 'ballot --help'\n", error);
    std::exit(EXIT_USAGE_ERROR);
  }
}
