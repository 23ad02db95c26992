// tally: turns a heap of ballot files into the poll's results.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tally/aliases.h"
#include "tally/collect.h"
#include "tally/count.h"
#include "tally/options.h"
#include "tally/points.h"
#include "tally/read_file.h"
#include "tally/report.h"
#include "tally/suggest.h"

namespace {

// These numbers are the process's exit status and are promised in the help text, so a change here
// needs the same change in USAGE.
enum Status { ALL_COUNTED = 0, SOME_NOT_COUNTED = 1, USAGE_OR_SETTINGS = 2 };

// Far larger than any points or alias file an organiser writes.
constexpr std::size_t SETTINGS_FILE_MAX = 8 * 1024 * 1024;

// The line may quote a path or an argument, so the whole of it goes through printable_path before
// it reaches the terminal. Returning the status lets main report and leave in one statement.
int fail(const std::string& line) {
  std::fprintf(stderr, "tally: %s\n", printable_path(line).c_str());
  return USAGE_OR_SETTINGS;
}

// Puts the path in front of whatever went wrong. A parser's reason already begins with its line
// number, so it is joined with a bare colon and a bad third line reads "FILE:3: reason".
template <typename Parse>
bool load(const std::string& path, Parse parse, std::string* error) {
  std::string text;
  struct stat st;
  if (!read_file_limited(path, SETTINGS_FILE_MAX, &text, &st, error)) {
    *error = path + ": " + *error;
    return false;
  }
  // read_file_limited stops one byte past the limit and still succeeds, so a longer file shows up
  // only by this size.
  if (text.size() > SETTINGS_FILE_MAX) {
    *error = path + ": too long";
    return false;
  }
  if (!parse(text, error)) {
    *error = path + ":" + *error;
    return false;
  }
  return true;
}

bool write_all(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    // An interrupted write has sent nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A pipe may take only part of the text; the next round carries on from there.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The switch has no default, so a compiler can warn when a new Format lacks a case. TEXT leaves
// the switch for the return below it.
std::string formatted(const Options& o, const Report& r) {
  switch (o.format) {
    case Format::CSV:
      return report_csv(r);
    case Format::TSV:
      return report_tsv(r);
    case Format::JSON:
      return report_json(r);
    case Format::ANS:
      return report_ans(r);
    case Format::HTML:
      return report_html(r);
    case Format::TEXT:
      break;
  }
  return report_text(r);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_options(argc, argv, &o, &error)) return fail(error);
  if (o.help) return write_all(USAGE) ? 0 : USAGE_OR_SETTINGS;
  if (o.version)
    return write_all(std::string("tally ") + TALLY_VERSION + "\n") ? 0 : USAGE_OR_SETTINGS;

  // The defaults come first because parse_points only overwrites the categories its file names;
  // the others keep these values.
  PointsTable points = default_points();
  if (!o.points_file.empty() &&
      !load(
          o.points_file,
          [&](const std::string& t, std::string* e) { return parse_points(t, &points, e); },
          &error))
    return fail(error);
  AliasTable aliases;
  if (!o.aliases_file.empty() &&
      !load(
          o.aliases_file,
          [&](const std::string& t, std::string* e) { return parse_aliases(t, &aliases, e); },
          &error))
    return fail(error);

  Collection files;
  collect_ballots(o.paths, o.recursive, o.drop_identical, &files);
  Results results;
  count_ballots(&files, points, aliases, &results);

  // Report holds references, so the collection, results and points must outlive it.
  const Report report{files, results, points, o.category};
  // Suggestions are drawn from the results too, so the count runs in either case and only the
  // output differs.
  const std::string out =
      o.suggest ? suggestions_text(suggest_variants(results, o.category)) : formatted(o, report);
  if (!write_all(out))
    return fail(std::string("cannot write the results: ") + std::strerror(errno));
  // Refused files don't hold back the results, which are already written by now. The note goes to
  // stderr to stay out of redirected output.
  if (!files.refused.empty()) {
    std::fprintf(stderr,
                 "tally: %zu of %lld files not counted; the text and JSON reports say why\n",
                 files.refused.size(), files.files_read);
    return SOME_NOT_COUNTED;
  }
  return ALL_COUNTED;
}
