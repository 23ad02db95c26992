/*
 * Turns the command line into an Options and prints the help, both from one table of rules. Each
 * argument found by the shared parser is either a path or an option; an option's row says whether
 * it sets a flag, stores a file name or runs a checking function. Checks that involve several
 * options wait until all arguments are read, so their order on the command line doesn't matter.
 * The first fault ends the parse with one line in *error.
 */
#include "tally/options.h"

#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "tally/category.h"

namespace {

struct FormatName {
  const char* name;
  Format format;
};

// The spellings --format accepts, matched exactly and in lower case. A new format needs a row here
// and its name in set_format's message.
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
    // Testing n before the next digit is added keeps it from overflowing: it is at most 100000
    // when multiplied, so it never passes 1000009. For "12345678" the loop stops at the 7th digit,
    // where n is already 123456.
    if (c < '0' || c > '9' || n > TOP_MAX) {
      n = -1;
      break;
    }
    n = n * 10 + (c - '0');
  }
  // The loop can end with n too large but not yet marked, as "100001" does, so the range is tested
  // again. An empty value would otherwise pass as 0, which means all rows.
  if (value.empty() || n < 0 || n > TOP_MAX) {
    *error = "--top needs a whole number from 0 (all) to " + std::to_string(TOP_MAX);
    return false;
  }
  o->top = n;
  return true;
}

bool set_category(const std::string& value, Options* o, std::string* error) {
  // A negative index means the name is unknown. It is also the value for "all categories", so the
  // failure must be reported rather than left in place.
  o->category = category_index(value);
  if (o->category >= 0) return true;
  *error = "unknown category \"" + value + "\" (" + category_names_list() + ")";
  return false;
}

// An option sets a flag, or takes a value: a file name, or one its
// parser checks.
struct OptionRule {
  OptionSpec option_spec;
  // Each row sets exactly one of these three pointers and leaves the others null; a member pointer
  // lets the constant table name a field of an Options that doesn't exist yet.
  bool Options::*flag;
  std::string Options::*file;
  bool (*parse)(const std::string& value, Options* o, std::string* error);
};

constexpr OptionRule OPTION_RULES[] = {
    {{"recursive", 'r', nullptr, "read subfolders too"}, &Options::recursive, nullptr, nullptr},
    {{"points", 0, "FILE", "points per place: \"top5 = 5 4 3 2 1\", \"top10 = ...\""},
     nullptr,
     &Options::points_file,
     nullptr},
    {{"aliases", 0, "FILE", "spellings to merge: \"Name = variant, ...\""},
     nullptr,
     &Options::aliases_file,
     nullptr},
    {{"suggest", 0, nullptr, "list likely variant spellings; count nothing"},
     &Options::suggest,
     nullptr,
     nullptr},
    {{"format", 0, "FORMAT", "text (default), csv, tsv, json, ans, html or wuhu"},
     nullptr,
     nullptr,
     set_format},
    {{"category", 0, "NAME", "one category only (required with tsv and wuhu)"},
     nullptr,
     nullptr,
     set_category},
    {{"drop-identical", 0, nullptr, "count only the first of byte-identical ballots"},
     &Options::drop_identical,
     nullptr,
     nullptr},
    {{"contested", 0, "WHICH", "one handle, several voters: latest, earliest, none"},
     nullptr,
     nullptr,
     set_contested},
    {{"keys", 0, "FILE", "the vote keys handed out: one ballot per key"},
     nullptr,
     &Options::keys_file,
     nullptr},
    {{"top", 0, "N", "rows per category on the ans screen (10; 0: all)"},
     nullptr,
     nullptr,
     set_top},
    {{"help", 0, nullptr, "show this help and exit"}, &Options::help, nullptr, nullptr},
    {{"version", 0, nullptr, "show the version and exit"}, &Options::version, nullptr, nullptr},
};
// Built from the rules themselves, so the parser, the help and the lookup by row share one list.
constexpr OptionSpecs OPTION_SPECS(OPTION_RULES);

// A repeated option overwrites its earlier value: "--format csv --format json" gives JSON. Rows
// without a checking function can't fail.
bool apply(const OptionRule& s, const std::string& value, Options* o, std::string* error) {
  if (s.flag != nullptr) o->*s.flag = true;
  if (s.file != nullptr) o->*s.file = value;
  return s.parse == nullptr || s.parse(value, o, error);
}

}  // namespace

bool parse_options(int argc, char* const* argv, Options* o, std::string* error) {
  CommandLine line = command_line_start(argc, argv, OPTION_SPECS.specs, OPTION_SPECS.count);
  char fault[COMMAND_LINE_FAULT_MAX];
  for (Argument a; (a = next_argument(&line, fault)).kind != ArgumentKind::END;) {
    if (a.kind == ArgumentKind::FAULT) {
      *error = fault;
      return false;
    }
    if (a.kind == ArgumentKind::OPERAND) {
      o->paths.push_back(a.value);
      continue;
    }
    // row_of leads from the parser's option back to its row, where the fields to set are.
    const OptionRule& rule = OPTION_RULES[OPTION_SPECS.row_of(a.option)];
    // An option that takes no value may come with a null one, which a std::string can't be built
    // from.
    if (!apply(rule, a.value != nullptr ? a.value : "", o, error)) return false;
  }
  // Help and version need no paths, so they skip the checks below; a fault among the arguments has
  // already been reported by then.
  if (o->help || o->version) return true;
  if (o->paths.empty()) {
    *error = "no ballot files or folders given";
    return false;
  }
  // report_tsv uses the category directly as an index into the tables, so -1 must not get that
  // far.
  if ((o->format == Format::TSV || o->format == Format::WUHU) && o->category < 0) {
    *error = std::string("--format ") + (o->format == Format::TSV ? "tsv" : "wuhu") +
             " needs --category NAME (" + category_names_list() + ")";
    return false;
  }
  return true;
}

void print_help() {
  std::printf(
      "Usage: %s [OPTION]... PATH...\n"
      "Counts ballot files; a PATH is a ballot file or a folder of *.DAT files.\n\n",
      program_name());
  print_option_help(OPTION_SPECS.specs, OPTION_SPECS.count);
  std::printf(
      "\nCategories: %s.\n"
      "\nExit status: 0 every file counted, 1 some not counted, 64 a bad command\n"
      "line, a path that isn't there or no ballot file at all, 66 a points, aliases\n"
      "or keys file that can't be read, 74 the results could not be written, 78 a\n"
      "bad points, aliases or keys file.\n",
      category_names_list());
}
