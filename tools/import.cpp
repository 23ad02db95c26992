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

#include "common/exit_status.h"
#include "common/version.h"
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

// One row per option, as the family's programs list them: a row with a
// value_name takes a value into `value`, one without sets `flag`.
struct OptionRow {
  const char* name;  // after the "--"
  char short_name;
  const char* value_name;
  const char* Options::*value;
  bool Options::*flag;
  const char* help;
};

constexpr OptionRow OPTION_ROWS[] = {
    {"output", 'o', "FILE", &Options::output, nullptr,
     "write the page source to FILE, not screen/pages/NAME.page"},
    {"prompt", 0, "ROW", &Options::prompt, nullptr,
     "a new page's prompt row: 23, 24 or none (the default)"},
    {"help", 0, nullptr, nullptr, &Options::help, "show this help and exit"},
    {"version", 0, nullptr, nullptr, &Options::version, "show the version and exit"},
};

void print_help() {
  std::printf(
      "Usage: import [OPTION]... FILE.(bin|xb|ans) NAME\n"
      "Makes an artist's picture, 80 columns and up to 25 rows, into the page\n"
      "source NAME; over an existing source its header, comments and keys stay.\n\n");
  for (const OptionRow& row : OPTION_ROWS) {
    char left[40];
    const char short_form[] = {'-', row.short_name, ',', '\0'};
    std::snprintf(left, sizeof left, "%-3s --%s%s%s", row.short_name ? short_form : "", row.name,
                  row.value_name != nullptr ? " " : "",
                  row.value_name != nullptr ? row.value_name : "");
    std::printf("  %-22s %s\n", left, row.help);
  }
  std::printf(
      "\nExit status: %d written or unchanged, %d refused (the reason on stderr),\n"
      "%d a usage error.\n",
      EXIT_IMPORTED, EXIT_REFUSED, EXIT_USAGE_ERROR);
}

int usage(const char* why, const char* what = "") {
  std::fprintf(stderr, "import: %s%s; try 'import --help'\n", why, what);
  return EXIT_USAGE_ERROR;
}

const OptionRow* find_row(const char* arg) {
  for (const OptionRow& row : OPTION_ROWS)
    if ((arg[1] == '-' && std::strcmp(arg + 2, row.name) == 0) ||
        (row.short_name && arg[1] == row.short_name && arg[2] == '\0'))
      return &row;
  return nullptr;
}

bool read_whole(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int finish_output() { return std::fflush(stdout) == 0 ? EXIT_IMPORTED : EXIT_OUTPUT_ERROR; }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      args.push_back(arg);
      continue;
    }
    const OptionRow* row = find_row(arg);
    if (!row) return usage("unknown option ", arg);
    if (row->flag) {
      options.*(row->flag) = true;
      continue;
    }
    if (i + 1 == argc) return usage("an option lacks its value: ", arg);
    options.*(row->value) = argv[++i];
  }
  if (options.help) {
    print_help();
    return finish_output();
  }
  if (options.version) {
    std::printf("import %s\n", ballot_version());
    return finish_output();
  }
  if (args.size() != 2) return usage("give the art file and the page's name");
  int prompt_row = NO_PROMPT;
  if (options.prompt) {
    if (std::strcmp(options.prompt, "23") == 0 || std::strcmp(options.prompt, "24") == 0)
      prompt_row = std::atoi(options.prompt);
    else if (std::strcmp(options.prompt, "none") != 0)
      return usage("--prompt takes 23, 24 or none");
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
    std::fprintf(stderr, "import: %s exists: its own prompt row stays, --prompt is not used\n",
                 target.c_str());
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
