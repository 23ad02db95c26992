#include "app/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "app/shown_text.h"
#include "common/version.h"
#include "console/printf_format.h"
#include "console/terminal_environment.h"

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
    {"ballots", "DIR", &Options::ballots, nullptr,
     "keep each ballot under its own name in the spool DIR"},
    {"door", "FILE", &Options::door, nullptr, "a BBS door for the caller the drop file FILE names"},
    {"settings", "FILE", &Options::settings, nullptr, "read the settings from FILE"},
    {"help", nullptr, nullptr, &Options::help, "show this help and exit"},
    {"version", nullptr, nullptr, &Options::version, "show the version and exit"},
};

// The environment the program reads, for --help. ESCDELAY's line is
// written from the pauses themselves.
constexpr const char* ENVIRONMENT_HELP[][2] = {
    {"BALLOT_UPLOAD", "the settings file, when --settings is not given"},
    {"BALLOT_CP437", "1: raw code page 437 bytes instead of UTF-8"},
    {"COLORTERM", "truecolor or 24bit: the exact CGA colours"},
    {"NO_COLOR", "set: show the pages as a monochrome adapter did"},
    {"ESCDELAY", nullptr},
    {"TERM", "linux: bright colours as bold; dumb is refused"},
    {"BALLOT_REMOTE", "the caller's address for the receipt, in a spool run"},
};

PRINTF_FORMAT(2, 3) bool fail(char* error, const char* format, ...) {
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
    if (options_ended || arg[0] != '-' || arg[1] == '\0')
      return fail(error, "unexpected argument '%s'", shown);
    if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (arg[1] != '-') return fail(error, "unknown option '%s'", shown);
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    const std::size_t name_length =
        equals == nullptr ? std::strlen(name) : static_cast<std::size_t>(equals - name);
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

void print_help() {
  std::printf(
      "Usage: ballot [OPTION]...\n"
      "Vote in the SUNBURN poll: your handle, five sections of forms, one ballot.\n\n");
  for (const OptionRow& row : OPTION_ROWS) {
    char left[32];
    std::snprintf(left, sizeof left, "--%s%s%s", row.name, row.value_name != nullptr ? " " : "",
                  row.value_name != nullptr ? row.value_name : "");
    std::printf("  %-18s %s\n", left, row.help);
  }
  std::printf("\nEnvironment:\n");
  char escdelay[80];
  std::snprintf(escdelay, sizeof escdelay, "ms to wait after a lone Esc (%d; SSH %d; a door %d)",
                ESCDELAY_LOCAL_MS, ESCDELAY_SSH_MS, ESCDELAY_DOOR_MS);
  for (const auto& [name, help] : ENVIRONMENT_HELP)
    std::printf("  %-18s %s\n", name, help != nullptr ? help : escdelay);
  std::printf(
      "\nSettings: --settings, BALLOT_UPLOAD, $XDG_CONFIG_HOME/ballot/upload.conf,\n"
      "/etc/ballot/upload.conf, upload.conf beside the program; see ballot(1).\n");
}

void load_options(int argc, char* const* argv) {
  char error[OPTIONS_ERROR_MAX];
  if (!parse_options(argc, argv, &options, error)) {
    std::fprintf(stderr, "ballot: %s; try 'ballot --help'\n", error);
    std::exit(EXIT_USAGE_ERROR);
  }
  if (options.help) {
    print_help();
    std::exit(std::fflush(stdout) == 0 ? EXIT_BALLOT_DONE : EXIT_OUTPUT_ERROR);
  }
  if (options.version) {
    std::printf("ballot %s\n", ballot_version());
    std::exit(std::fflush(stdout) == 0 ? EXIT_BALLOT_DONE : EXIT_OUTPUT_ERROR);
  }
}
