/*
 * Turns argv into the global options through one table, whose rows pair the parser's entry with a
 * pointer to the member it fills. print_help lists its options from the same entries, so parser
 * and help can't disagree. load_options runs the whole path: program name, parsing, exit on a
 * fault, then the answers to --help and --version.
 */
#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/shown_text.h"
#ifndef _WIN32
#include "console/terminal_environment.h"
#endif

Options options;

namespace {

// One row per option: the parser's entry, and where its value or flag goes.
struct OptionRow {
  OptionSpec option_spec;
  // Each row sets one of these two pointers and leaves the other null; parse_options tests both
  // before storing.
  const char* Options::*value;
  bool Options::*flag;
};

// The Windows program is one voter at one console: no spool, no doors.
constexpr OptionRow OPTION_ROWS[] = {
#ifndef _WIN32
    {{"ballots", 0, "DIR", "keep each ballot under its own name in the spool DIR"},
     &Options::ballots,
     nullptr},
    {{"door", 0, "FILE", "a BBS door for the caller the drop file FILE names"},
     &Options::door,
     nullptr},
#endif
    {{"settings", 0, "FILE", "read the settings from FILE"}, &Options::settings, nullptr},
    {{"help", 0, nullptr, "show this help and exit"}, nullptr, &Options::help},
    {{"version", 0, nullptr, "show the version and exit"}, nullptr, &Options::version},
};
constexpr OptionSpecs OPTION_SPECS(OPTION_ROWS);

#ifdef _WIN32
// The environment the program reads, for --help.
constexpr const char* ENVIRONMENT_HELP[][2] = {
    {"BALLOT_UPLOAD", "the settings file, when --settings is not given"},
};
constexpr const char SETTINGS_HELP[] =
    "\nSettings: --settings, BALLOT_UPLOAD, or upload.conf beside the program;\n"
    "see README.txt.\n";
#else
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
constexpr const char SETTINGS_HELP[] =
    "\nSettings: --settings, BALLOT_UPLOAD, $XDG_CONFIG_HOME/ballot/upload.conf,\n"
    "/etc/ballot/upload.conf, upload.conf beside the program; see ballot(1).\n";
#endif

}  // namespace

// The reset leaves options that aren't given null or false. After a fault, *out still holds
// whatever was stored before it.
bool parse_options(int argc, char* const* argv, Options* out, char* error) {
  *out = Options{};
  CommandLine line = command_line_start(argc, argv, OPTION_SPECS.specs, OPTION_SPECS.count);
  for (;;) {
    const Argument a = next_argument(&line, error);
    switch (a.kind) {
      case ArgumentKind::END:
        return true;
      case ArgumentKind::FAULT:
        return false;
      case ArgumentKind::OPERAND: {
        char shown[SHOWN_TEXT_SIZE];
        show_text(a.value, std::strlen(a.value), shown);
        std::snprintf(error, OPTIONS_ERROR_MAX, "unexpected argument '%s'", shown);
        return false;
      }
      // Leaves only the switch: the option is stored below and the loop reads the next argument.
      case ArgumentKind::OPTION:
        break;
    }
    // The parser hands back an entry, and row_of gives its index in the table: for --settings FILE
    // that row points to Options::settings, which then receives FILE.
    const OptionRow& row = OPTION_ROWS[OPTION_SPECS.row_of(a.option)];
    if (row.flag != nullptr) out->*(row.flag) = true;
    // Only the pointer is kept, so the text must outlive *out.
    if (row.value != nullptr) out->*(row.value) = a.value;
  }
}

void print_help() {
  std::printf(
      "Usage: %s [OPTION]...\n"
      "Vote in the SUNBURN poll: your handle, five sections of forms, one ballot.\n\n",
      program_name());
  print_option_help(OPTION_SPECS.specs, OPTION_SPECS.count);
  std::printf("\nEnvironment:\n");
#ifndef _WIN32
  char escdelay[80];
  std::snprintf(escdelay, sizeof escdelay, "ms to wait after a lone Esc (%d; SSH %d; a door %d)",
                ESCDELAY_LOCAL_MS, ESCDELAY_SSH_MS, ESCDELAY_DOOR_MS);
#else
  const char* escdelay = "";
#endif
  // A null help text marks the row whose line is built above, ESCDELAY; the Windows table has no
  // such row.
  for (const auto& [name, help] : ENVIRONMENT_HELP)
    std::printf("  %-18s %s\n", name, help != nullptr ? help : escdelay);
  std::printf("%s", SETTINGS_HELP);
}

void load_options(int argc, char* const* argv) {
  // argc can be 0, and then there is no argv[0] to take a name from.
  set_program_name(argc > 0 ? argv[0] : nullptr);
  char error[OPTIONS_ERROR_MAX];
  if (!parse_options(argc, argv, &options, error)) exit_usage_fault(error);
  // Answered only after the whole line has parsed, so --help followed by a stray argument reports
  // the argument instead of printing the help.
  answer_help_and_version(options.help, options.version, print_help);
}
