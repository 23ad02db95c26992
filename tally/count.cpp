/*
 * Turns the collected ballots into ranked tables, one per category. Each file is read again and
 * verified, then its answers are added to groups keyed by folded name, so one ballot's bytes are
 * held at a time. Once every ballot is in, the groups become rows that are sorted and then ranked,
 * in that order, since a rank depends on the row above. Groups point into the alias table, which
 * must stay unchanged until the rows are built.
 */
#include "tally/count.h"

#include <sys/stat.h>
#include <algorithm>

#include <map>
#include <tuple>
#include <unordered_map>

#include "ballot/ballot_format.h"
#include "tally/ballot_check.h"
#include "tally/key_value.h"
#include "tally/names.h"
#include "tally/read_file.h"

const char TIE_BREAK_RULE[] =
    "Ranked by points, then by the number of first places, then of second places, and so on; "
    "names still equal share the rank.";

namespace {

struct Group {
  const std::string* canonical = nullptr;  // from the alias file, else null
  long long points = 0;
  long long ballots = 0;
  std::array<long long, MAX_PLACES> places{};
  std::map<std::string, long long> spellings;  // trimmed UTF-8 as typed
};

using Groups = std::unordered_map<std::string, Group>;

void count_one(const unsigned char* data, const PointsTable& points, const AliasTable& aliases,
               std::array<Groups, CATEGORY_COUNT>* groups) {
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    const Category& cat = CATEGORIES[c];
    // A name twice in one ballot counts once, at its first (higher) place.
    std::array<std::string, MAX_PLACES> named;
    int named_count = 0;
    for (int place = 0; place < cat.places; ++place) {
      // In a ten-place category with five places to a record, place 7 is place 2 of the second
      // record.
      const std::string_view raw =
          ballot_answer(data, cat.first_record + place / BALLOT_PLACES_PER_RECORD,
                        place % BALLOT_PLACES_PER_RECORD);
      const std::string spelling(trim_name(cp437_to_utf8(raw)));
      if (spelling.empty()) continue;
      std::string key = fold_name(spelling);
      const std::string* canonical = alias_for(aliases, c, key);
      // Variants and the canonical spelling all land on this one key.
      if (canonical != nullptr) key = fold_name(*canonical);
      // Compared after aliasing, so two variants of one name in a ballot also count once. The
      // skipped place scores nothing and lower places don't move up.
      if (std::find(named.begin(), named.begin() + named_count, key) != named.begin() + named_count)
        continue;
      named[static_cast<std::size_t>(named_count++)] = key;
      Group& g = (*groups)[c][key];
      if (canonical != nullptr) g.canonical = canonical;
      g.points += points.per_place[c][place];
      g.ballots += 1;
      g.places[place] += 1;
      g.spellings[spelling] += 1;
    }
  }
}

// The spelling most ballots used; the first in byte order of those tied.
const std::string& commonest(const std::map<std::string, long long>& spellings) {
  // Needs at least one spelling; count_one adds one to each group it creates.
  auto best = spellings.begin();
  for (auto it = spellings.begin(); it != spellings.end(); ++it)
    if (it->second > best->second) best = it;
  return best->first;
}

bool same_standing(const ResultRow& a, const ResultRow& b) {
  return a.points == b.points && a.places == b.places;
}

}  // namespace

void count_ballots(Collection* files, const PointsTable& points, const AliasTable& aliases,
                   Results* out) {
  std::array<Groups, CATEGORY_COUNT> groups;
  std::string bytes, error;
  // The ballots still counted are kept in place.
  std::size_t still = 0;
  for (const CountedBallot& b : files->counted) {
    struct stat st;
    BallotFault fault;
    // The digest also catches a file replaced by another well-formed ballot, which the layout
    // check alone would accept.
    if (!read_file_limited(b.path, BALLOT_FILE_SIZE, &bytes, &st, &error) ||
        !check_ballot(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &fault) ||
        digest_of(bytes.data(), bytes.size()) != b.digest) {
      files->refused.push_back({b.path, 0, "changed while it was being counted"});
      continue;
    }
    count_one(reinterpret_cast<const unsigned char*>(bytes.data()), points, aliases, &groups);
    files->counted[still++] = b;
  }
  files->counted.resize(still);
  std::sort(files->refused.begin(), files->refused.end(),
            [](const RefusedFile& a, const RefusedFile& b) { return a.path < b.path; });
  out->ballots_counted = static_cast<long long>(files->counted.size());

  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    std::vector<ResultRow>& rows = out->tables[c];
    for (auto& [key, g] : groups[c]) {
      rows.push_back({0, g.canonical != nullptr ? *g.canonical : commonest(g.spellings), g.points,
                      g.ballots, g.places});
      if (g.canonical == nullptr) continue;
      // Spellings that differ from the canonical name only in case fold to the key itself and are
      // not listed as merges.
      for (const auto& [spelling, n] : g.spellings)
        if (fold_name(spelling) != key) out->merges.push_back({c, *g.canonical, spelling, n});
    }
    groups[c].clear();
    std::sort(rows.begin(), rows.end(), [](const ResultRow& a, const ResultRow& b) {
      if (a.points != b.points) return a.points > b.points;
      // Arrays compare from first place down: with equal points, one first place beats any number
      // of seconds.
      if (a.places != b.places) return a.places > b.places;
      return std::tie(a.name, a.ballots) < std::tie(b.name, b.ballots);
    });
    // Equal rows are adjacent after the sort, and a shared rank uses up the following ones: two
    // names tied at the top give 1, 1, 3.
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].rank =
          i > 0 && same_standing(rows[i], rows[i - 1]) ? rows[i - 1].rank : static_cast<int>(i) + 1;
  }
  // The groups come out of a hash map in no fixed order; sorting makes the list repeatable.
  std::sort(out->merges.begin(), out->merges.end(), [](const Merge& a, const Merge& b) {
    return std::tie(a.category, a.canonical, a.spelling) <
           std::tie(b.category, b.canonical, b.spelling);
  });
}
