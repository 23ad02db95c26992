// import: makes an artist's .bin, .xb or .ans file into a page source.
//
//   import [-o FILE] [--prompt 23|24|none] FILE.(bin|xb|ans) NAME
//
// Writes screen/pages/NAME.page (run from the repository's root), or FILE.
// Over an existing source its header lines, comments and colour keys stay;
// --prompt gives a new page's prompt row (none when not given). What the
// file held that a page leaves out is warned of on stderr. On any error: a
// message on stderr, exit status 1, the source left as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_status.h"
#include "tools/output_file.h"
#include "tools/page_import.h"
#include "tools/page_source.h"

namespace {

constexpr int EXIT_IMPORTED = 0;
constexpr int EXIT_REFUSED = 1;
// Far more than any 80 x 25 picture needs, however it is written.
constexpr std::size_t FILE_MAX = 1 << 20;

struct Options {
  const char* output = nullptr;
  const char* prompt = nullptr;
  bool help = false;
  bool version = false;
};

// One row per option: a row with a value name takes a value into `value`,
// one without sets `flag`.
struct OptionRow {
  OptionSpec option_spec;
  const char* Options::*value;
  bool Options::*flag;
};

constexpr OptionRow OPTION_ROWS[] = {
    {{"output", 'o', "FILE", "write the page source to FILE, not screen/pages/NAME.page"},
     &Options::output,
     nullptr},
    {{"prompt", 0, "ROW", "a new page's prompt row: 23, 24 or none (the default)"},
     &Options::prompt,
     nullptr},
    {{"help", 0, nullptr, "show this help and exit"}, nullptr, &Options::help},
    {{"version", 0, nullptr, "show the version and exit"}, nullptr, &Options::version},
};
constexpr OptionSpecs OPTION_SPECS(OPTION_ROWS);

void print_help() {
  std::printf(
      "Usage: %s [OPTION]... FILE.(bin|xb|ans) NAME\n"
      "Makes an artist's picture, 80 columns and up to 25 rows, into the page\n"
      "source NAME; over an existing source its header, comments and keys stay.\n\n",
      program_name());
  print_option_help(OPTION_SPECS.specs, OPTION_SPECS.count);
  std::printf(
      "\nExit status: %d written or unchanged, %d refused (the reason on stderr),\n"
      "%d a bad command line.\n",
      EXIT_IMPORTED, EXIT_REFUSED, EXIT_USAGE_ERROR);
}

bool read_whole(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int finish_output() { return standard_output_written() ? EXIT_IMPORTED : EXIT_OUTPUT_ERROR; }

}  // namespace

int main(int argc, char** argv) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  Options options;
  std::vector<const char*> args;
  CommandLine line = command_line_start(argc, argv, OPTION_SPECS.specs, OPTION_SPECS.count);
  char fault[COMMAND_LINE_FAULT_MAX];
  for (Argument a; (a = next_argument(&line, fault)).kind != ArgumentKind::END;) {
    if (a.kind == ArgumentKind::FAULT) exit_usage_fault(fault);
    if (a.kind == ArgumentKind::OPERAND) {
      args.push_back(a.value);
      continue;
    }
    const OptionRow& row = OPTION_ROWS[OPTION_SPECS.row_of(a.option)];
    if (row.flag) options.*(row.flag) = true;
    if (row.value) options.*(row.value) = a.value;
  }
  answer_help_and_version(options.help, options.version, print_help);
  if (args.size() != 2) exit_usage_fault("give the art file and the page's name");
  int prompt_row = NO_PROMPT;
  if (options.prompt) {
    if (std::strcmp(options.prompt, "23") == 0 || std::strcmp(options.prompt, "24") == 0)
      prompt_row = std::atoi(options.prompt);
    else if (std::strcmp(options.prompt, "none") != 0)
      exit_usage_fault("--prompt takes 23, 24 or none");
  }
  const char* file = args[0];
  const char* name = args[1];
  const std::string target =
      options.output ? options.output : std::string("screen/pages/") + name + ".page";

  std::string art;
  if (!read_whole(file, &art)) {
    std::fprintf(stderr, "%s: cannot read\n", file);
    return EXIT_REFUSED;
  }
  if (art.size() > FILE_MAX) {
    std::fprintf(stderr, "%s: is %zu bytes, too large to be an 80 x 25 page\n", file, art.size());
    return EXIT_REFUSED;
  }
  std::string existing;
  const bool exists = read_whole(target.c_str(), &existing);
  if (exists && options.prompt)
    std::fprintf(stderr, "%s: %s exists: its own prompt row stays, --prompt is not used\n",
                 program_name(), target.c_str());
  const ImportRequest request{file,
                              reinterpret_cast<const unsigned char*>(art.data()),
                              art.size(),
                              name,
                              exists ? &existing : nullptr,
                              prompt_row};
  std::string source, error;
  std::vector<std::string> warnings;
  const ImportResult result = import_page(request, &source, &error, &warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "%s (warning)\n", w.c_str());
  if (result != ImportResult::WRITTEN) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return EXIT_REFUSED;
  }
  if (exists && source == existing) {
    std::printf("%s: unchanged\n", target.c_str());
    return finish_output();
  }
  if (!write_output_file(target.c_str(), source.data(), source.size())) return EXIT_REFUSED;
  std::printf("%s: written\n", target.c_str());
  return finish_output();
}
