// tally: turns a heap of ballot files into the poll's results.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_status.h"
#include "keys/key_file.h"
#include "tally/aliases.h"
#include "tally/collect.h"
#include "tally/count.h"
#include "tally/options.h"
#include "tally/points.h"
#include "tally/read_file.h"
#include "tally/report.h"
#include "tally/suggest.h"

namespace {

// The family's statuses, and one of the tally's own.
constexpr int ALL_COUNTED = 0;
// Returned even though the results were written in full, so a script can tell a partial count from
// a complete one.
constexpr int SOME_NOT_COUNTED = 1;

// Far larger than any points or alias file an organiser writes.
constexpr std::size_t SETTINGS_FILE_MAX = 8 * 1024 * 1024;

// Hands the status back, so main can print the fault and leave in one statement. The line goes
// through printable_path because it may quote a file name with control bytes in it.
int fail(const std::string& line, int status) {
  std::fprintf(stderr, "%s: %s\n", program_name(), printable_path(line).c_str());
  return status;
}

// EXIT_SUCCESS, or the status of the settings file's fault with the fault
// in *error.
template <typename Parse>
int load(const std::string& path, Parse parse, std::string* error) {
  // Reads the whole file before parsing. An unreadable file and one with bad content give
  // different statuses, and in both cases the path is put before the reason.
  std::string text;
  struct stat st;
  if (!read_file_limited(path, SETTINGS_FILE_MAX, &text, &st, error)) {
    *error = path + ": " + *error;
    return EXIT_UNREADABLE_FILE;
  }
  // The reader stops one byte past the limit, so a file of exactly SETTINGS_FILE_MAX bytes passes
  // and any longer one shows up here as a larger size.
  if (text.size() > SETTINGS_FILE_MAX) {
    *error = path + ": too long";
    return EXIT_SETTINGS_ERROR;
  }
  // The parser's message begins with its line number, hence the bare colon when the path is joined
  // on: "points.txt:3: reason".
  if (!parse(text, error)) {
    *error = path + ":" + *error;
    return EXIT_SETTINGS_ERROR;
  }
  return EXIT_SUCCESS;
}

// The vote key file: each key's SHA-256, as receipts record them.
bool parse_vote_keys(const std::string& text, std::set<std::string>* keys, std::string* error) {
  // An upper bound on the keys, one per line. The extra one covers a last line without a newline:
  // "A\nB" holds one newline but two lines. It also keeps the buffer from being empty for an empty
  // file.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  std::vector<unsigned char> bytes(lines * SHA256_SIZE);
  // One flat buffer seen as rows of SHA256_SIZE bytes, the shape key_file_digests fills; `bytes`
  // owns the memory and must outlive `digests`.
  auto* digests = reinterpret_cast<unsigned char(*)[SHA256_SIZE]>(bytes.data());
  std::size_t count = 0;
  int bad_line = 0;
  if (!key_file_digests(text.data(), text.size(), digests, lines, &count, &bad_line)) {
    *error = std::to_string(bad_line) + ": not a vote key (like K7QX-M2PA) nor its SHA-256";
    return false;
  }
  // Only the first `count` rows hold digests, since the buffer was sized by lines. A key listed
  // twice ends up as one entry in the set.
  for (std::size_t i = 0; i < count; ++i) {
    char hex[SHA256_HEX_SIZE];
    sha256_hex(digests[i], hex);
    keys->insert(hex);
  }
  return true;
}

// write may take only part of the text, so the loop goes on from `done` until all is out.
bool write_all(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    // A signal that interrupts the call before any byte is written is no failure; the same piece
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// TEXT leaves the switch for the return after it, so every path yields a report.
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
    case Format::WUHU:
      return report_wuhu(r);
    case Format::TEXT:
      break;
  }
  return report_text(r);
}

}  // namespace

int main(int argc, char** argv) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  Options o;
  std::string error;
  if (!parse_options(argc, argv, &o, &error)) exit_usage_fault(printable_path(error).c_str());
  // Must come before anything else uses the options: with --help or --version, parse_options
  // succeeds without checking that paths were given.
  answer_help_and_version(o.help, o.version, print_help);

  // The defaults go in first because the points file is applied over them, so what it doesn't
  // mention keeps its default points.
  PointsTable points = default_points();
  if (!o.points_file.empty()) {
    const int status = load(
        o.points_file,
        [&](const std::string& t, std::string* e) { return parse_points(t, &points, e); }, &error);
    if (status != EXIT_SUCCESS) return fail(error, status);
  }
  AliasTable aliases;
  if (!o.aliases_file.empty()) {
    const int status = load(
        o.aliases_file,
        [&](const std::string& t, std::string* e) { return parse_aliases(t, &aliases, e); },
        &error);
    if (status != EXIT_SUCCESS) return fail(error, status);
  }

  std::set<std::string> vote_keys;
  if (!o.keys_file.empty()) {
    const int status = load(
        o.keys_file,
        [&](const std::string& t, std::string* e) { return parse_vote_keys(t, &vote_keys, e); },
        &error);
    if (status != EXIT_SUCCESS) return fail(error, status);
  }
  // A path that isn't there, or folders with no ballot in them, is a
  // mistyped command rather than an empty poll.
  for (const std::string& p : o.paths) {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // being there.
    if (lstat(p.c_str(), &st) != 0)
      exit_usage_fault(printable_path(p + ": " + std::strerror(errno)).c_str());
  }

  CollectRules rules;
  rules.recursive = o.recursive;
  rules.drop_identical = o.drop_identical;
  rules.contested = o.contested;
  // Null stands for no --keys option at all; a keys file without any key still gives a pointer, to
  // an empty set.
  rules.vote_keys = o.keys_file.empty() ? nullptr : &vote_keys;
  Collection files;
  collect_ballots(o.paths, rules, &files);
  if (files.files_read == 0)
    exit_usage_fault(printable_path(std::string("no ballot files (*.DAT) in ") +
                                    (o.paths.size() == 1 ? o.paths[0] : "the paths given") +
                                    (o.recursive ? "" : "; -r reads subfolders too"))
                         .c_str());
  Results results;
  count_ballots(&files, points, aliases, &results);

  // Report holds references to these three, so they must stay alive and in place until the text is
  // built.
  const Report report{files, results, points, o.category, o.top};
  const std::string out =
      o.suggest ? suggestions_text(suggest_variants(results, o.category)) : formatted(o, report);
  if (!write_all(out))
    return fail(std::string("write error: ") + std::strerror(errno), EXIT_OUTPUT_ERROR);
  if (!files.refused.empty()) {
    std::fprintf(stderr, "%s: %zu of %s not counted; the text and JSON reports say why\n",
                 program_name(), files.refused.size(),
                 count_of(files.files_read, "file", "files").c_str());
    return SOME_NOT_COUNTED;
  }
  return ALL_COUNTED;
}
