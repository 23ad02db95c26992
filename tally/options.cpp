#include "tally/options.h"

#include <cstring>

#include "tally/category.h"

const char USAGE[] =
    "Usage: tally [OPTION]... PATH...\n"
    "Counts ballot files; a PATH is a ballot file or a folder of *.DAT files.\n"
    "\n"
    "  -r, --recursive        read subfolders too\n"
    "      --points FILE      points per place: \"top5 = 5 4 3 2 1\", \"top10 = ...\"\n"
    "      --aliases FILE     spellings to merge: \"Name = variant, ...\"\n"
    "      --suggest          list likely variant spellings; count nothing\n"
    "      --format FORMAT    text (default), csv, tsv, json, ans, html or wuhu\n"
    "      --category NAME    one category only (required with tsv and wuhu):\n"
    "                         vga, rip, lit, ascii, worst, best, ansi, alltime, bots\n"
    "      --drop-identical   count only the first of byte-identical ballots\n"
    "      --contested WHICH  of one handle's ballots from several voters, count\n"
    "                         the latest (default), the earliest or none\n"
    "      --keys FILE        the vote keys handed out: one ballot per key, and\n"
    "                         none without a key in the file\n"
    "      --top N            rows per category on the ans screen (10; 0: all)\n"
    "      --help             show this and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 every file counted, 1 some not counted, 2 a usage or\n"
    "settings error, 64 a path that isn't there or no ballot file at all.\n";

namespace {

struct FormatName {
  const char* name;
  Format format;
};

constexpr FormatName FORMATS[] = {
    {"text", Format::TEXT}, {"csv", Format::CSV},   {"tsv", Format::TSV},   {"json", Format::JSON},
    {"ans", Format::ANS},   {"html", Format::HTML}, {"wuhu", Format::WUHU},
};

bool set_format(const std::string& value, Options* o, std::string* error) {
  for (const FormatName& f : FORMATS)
    if (value == f.name) {
      o->format = f.format;
      return true;
    }
  *error = "unknown format \"" + value + "\" (text, csv, tsv, json, ans, html or wuhu)";
  return false;
}

struct ContestedName {
  const char* name;
  Contested contested;
};

constexpr ContestedName CONTESTED[] = {
    {"latest", Contested::LATEST}, {"earliest", Contested::EARLIEST}, {"none", Contested::NONE}};

bool set_contested(const std::string& value, Options* o, std::string* error) {
  for (const ContestedName& c : CONTESTED)
    if (value == c.name) {
      o->contested = c.contested;
      return true;
    }
  *error = "unknown --contested \"" + value + "\" (latest, earliest or none)";
  return false;
}

constexpr int TOP_MAX = 100000;

bool set_top(const std::string& value, Options* o, std::string* error) {
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || n > TOP_MAX) {
      n = -1;
      break;
    }
    n = n * 10 + (c - '0');
  }
  if (value.empty() || n < 0 || n > TOP_MAX) {
    *error = "--top needs a whole number from 0 (all) to " + std::to_string(TOP_MAX);
    return false;
  }
  o->top = n;
  return true;
}

bool set_category(const std::string& value, Options* o, std::string* error) {
  o->category = category_index(value);
  if (o->category >= 0) return true;
  *error = "unknown category \"" + value + "\" (" + category_names_list() + ")";
  return false;
}

// An option sets a flag, or takes a value: a file name, or one its
// parser checks.
struct OptionRule {
  const char* long_name;
  char short_name;
  bool Options::*flag;
  std::string Options::*file;
  bool (*parse)(const std::string& value, Options* o, std::string* error);

  bool takes_value() const { return flag == nullptr; }
};

constexpr OptionRule OPTION_RULES[] = {
    {"recursive", 'r', &Options::recursive, nullptr, nullptr},
    {"points", 0, nullptr, &Options::points_file, nullptr},
    {"aliases", 0, nullptr, &Options::aliases_file, nullptr},
    {"suggest", 0, &Options::suggest, nullptr, nullptr},
    {"format", 0, nullptr, nullptr, set_format},
    {"category", 0, nullptr, nullptr, set_category},
    {"drop-identical", 0, &Options::drop_identical, nullptr, nullptr},
    {"contested", 0, nullptr, nullptr, set_contested},
    {"keys", 0, nullptr, &Options::keys_file, nullptr},
    {"top", 0, nullptr, nullptr, set_top},
    {"help", 0, &Options::help, nullptr, nullptr},
    {"version", 0, &Options::version, nullptr, nullptr},
};

bool apply(const OptionRule& s, const std::string& value, Options* o, std::string* error) {
  if (s.flag != nullptr) o->*s.flag = true;
  if (s.file != nullptr) o->*s.file = value;
  return s.parse == nullptr || s.parse(value, o, error);
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options* o, std::string* error) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      o->paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      for (const OptionRule& s : OPTION_RULES)
        if (name == s.long_name) rule = &s;
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        has_value = true;
      }
    } else if (arg.size() == 2) {
      for (const OptionRule& s : OPTION_RULES)
        if (s.short_name != 0 && arg[1] == s.short_name) rule = &s;
    }
    if (rule == nullptr) {
      *error = "unknown option " + arg + " (see tally --help)";
      return false;
    }
    if (!rule->takes_value() && has_value) {
      *error = "option --" + std::string(rule->long_name) + " takes no value";
      return false;
    }
    if (rule->takes_value() && !has_value) {
      if (i + 1 >= argc) {
        *error = "option --" + std::string(rule->long_name) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (!apply(*rule, value, o, error)) return false;
  }
  if (o->help || o->version) return true;
  if (o->paths.empty()) {
    *error = "no ballot files or folders given (see tally --help)";
    return false;
  }
  if ((o->format == Format::TSV || o->format == Format::WUHU) && o->category < 0) {
    *error = std::string("--format ") + (o->format == Format::TSV ? "tsv" : "wuhu") +
             " needs --category NAME (" + category_names_list() + ")";
    return false;
  }
  return true;
}
