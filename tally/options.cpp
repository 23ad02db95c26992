/*
 * Turns the command line into an Options in one pass over the arguments. Each option is looked up
 * in the SPECS table, given its value from behind the "=" or from the next argument, and stored by
 * apply; everything else is a path, kept in the order given. Checks that depend on several options
 * wait until the pass is over, so the order of options doesn't matter to them. A failure stops the
 * parse with *o partly filled, so the caller must not go on with it.
 */
#include "tally/options.h"

#include <cstring>

#include "tally/category.h"

// Nothing derives this text from SPECS or FORMATS, so a new option or format has to be added here
// by hand.
const char USAGE[] =
    "Usage: tally [OPTION]... PATH...\n"
    "Counts ballot files; a PATH is a ballot file or a folder of *.DAT files.\n"
    "\n"
    "  -r, --recursive        read subfolders too\n"
    "      --points FILE      points per place: \"top5 = 5 4 3 2 1\", \"top10 = ...\"\n"
    "      --aliases FILE     spellings to merge: \"Name = variant, ...\"\n"
    "      --suggest          list likely variant spellings; count nothing\n"
    "      --format FORMAT    text (default), csv, tsv, json, ans or html\n"
    "      --category NAME    one category only (required with tsv): vga, rip,\n"
    "                         lit, ascii, worst, best, ansi, alltime, bots\n"
    "      --drop-identical   count only the first of byte-identical ballots\n"
    "      --help             show this and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 every file counted, 1 some not counted, 2 a usage or\n"
    "settings error.\n";

namespace {

struct FormatName {
  const char* name;
  Format format;
};

constexpr FormatName FORMATS[] = {
    {"text", Format::TEXT}, {"csv", Format::CSV}, {"tsv", Format::TSV},
    {"json", Format::JSON}, {"ans", Format::ANS}, {"html", Format::HTML},
};

// The match is exact, letter case included, and a refused value leaves the format as it was.
bool set_format(const std::string& value, Options* o, std::string* error) {
  for (const FormatName& f : FORMATS)
    if (value == f.name) {
      o->format = f.format;
      return true;
    }
  *error = "unknown format \"" + value + "\" (text, csv, tsv, json, ans or html)";
  return false;
}

bool set_category(const std::string& value, Options* o, std::string* error) {
  o->category = category_index(value);
  if (o->category >= 0) return true;
  *error = "unknown category \"" + value + "\" (" + category_names_list() + ")";
  return false;
}

// An option sets a flag, or takes a value: a file name, or one its
// parser checks.
struct Spec {
  const char* long_name;
  // 0 means that the option has no short form.
  char short_name;
  // A row fills exactly one of flag, file and parse and leaves the other two null. takes_value
  // looks at flag alone, so a row with a flag can't have a value as well.
  bool Options::*flag;
  std::string Options::*file;
  bool (*parse)(const std::string& value, Options* o, std::string* error);

  bool takes_value() const { return flag == nullptr; }
};

constexpr Spec SPECS[] = {
    {"recursive", 'r', &Options::recursive, nullptr, nullptr},
    {"points", 0, nullptr, &Options::points_file, nullptr},
    {"aliases", 0, nullptr, &Options::aliases_file, nullptr},
    {"suggest", 0, &Options::suggest, nullptr, nullptr},
    {"format", 0, nullptr, nullptr, set_format},
    {"category", 0, nullptr, nullptr, set_category},
    {"drop-identical", 0, &Options::drop_identical, nullptr, nullptr},
    {"help", 0, &Options::help, nullptr, nullptr},
    {"version", 0, &Options::version, nullptr, nullptr},
};

// Giving a file, format or category option twice is no error: the later value overwrites the
// earlier one.
bool apply(const Spec& s, const std::string& value, Options* o, std::string* error) {
  if (s.flag != nullptr) o->*s.flag = true;
  if (s.file != nullptr) o->*s.file = value;
  return s.parse == nullptr || s.parse(value, o, error);
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options* o, std::string* error) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as paths. After "--" so does anything else, which is
    // how a file whose name starts with a dash can be given.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      o->paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const Spec* spec = nullptr;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      // The split is at the first "=", so "--points=a=b" gives the value "a=b". In "--points=x"
      // the sign stands at 8, and the name is the 6 characters after the dashes.
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      for (const Spec& s : SPECS)
        if (name == s.long_name) spec = &s;
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        // Kept apart from the value because "--format=" has one that is empty: it must go to the
        // parser and not pull in the next argument.
        has_value = true;
      }
    } else if (arg.size() == 2) {
      // Only two-character arguments get here, so short options can't be bundled: "-rr" ends as an
      // unknown option.
      for (const Spec& s : SPECS)
        if (s.short_name != 0 && arg[1] == s.short_name) spec = &s;
    }
    if (spec == nullptr) {
      *error = "unknown option " + arg + " (see tally --help)";
      return false;
    }
    if (!spec->takes_value() && has_value) {
      *error = "option --" + std::string(spec->long_name) + " takes no value";
      return false;
    }
    if (spec->takes_value() && !has_value) {
      if (i + 1 >= argc) {
        *error = "option --" + std::string(spec->long_name) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "--points --help" names a file
      // "--help". Advancing i keeps it from being read again as an option.
      value = argv[++i];
    }
    if (!apply(*spec, value, o, error)) return false;
  }
  // Help and version need no paths, so they leave before the checks below. A bad option anywhere
  // on the line has already failed by then.
  if (o->help || o->version) return true;
  if (o->paths.empty()) {
    *error = "no ballot files or folders given (see tally --help)";
    return false;
  }
  // TSV output has no category column, and report_tsv uses the category as an index, which -1
  // can't be.
  if (o->format == Format::TSV && o->category < 0) {
    *error = "--format tsv needs --category NAME (" + std::string(category_names_list()) + ")";
    return false;
  }
  return true;
}
