/*
 * Finds names within a category that look like spellings of each other and writes them out as
 * alias lines. Each name is folded once and reduced to two keys, one without blanks and one of
 * letters and digits alone. Equal keys are joined first through hash tables, then near ones by a
 * pass over the names sorted by length. The joins build a union-find over row indices, so likeness
 * chains: two names can share a group through a third. The results are only read, and the rows are
 * pointed to while the groups are built.
 */
#include "tally/suggest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "console/cp437.h"
#include "tally/names.h"

namespace {

// One element per code point, so that later lengths and edits count characters, not bytes. A
// decode that leaves u negative becomes U+FFFD.
std::u32string chars(const std::string& utf8) {
  std::u32string s;
  std::size_t i = 0;
  while (i < utf8.size()) {
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(utf8.data() + i), utf8.size() - i, &u);
    s += static_cast<char32_t>(u < 0 ? 0xFFFD : u);
  }
  return s;
}

// Expects folded text: an ASCII capital is refused. Everything from 0x80 up passes, so names in
// other scripts keep a core.
bool is_letter_or_digit(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c >= 0x80;
}

// The name without its group tag ("name/group", "name of group") and
// without anything but letters and digits.
std::u32string core(std::u32string folded) {
  const std::size_t slash = folded.find(U'/');
  // A tag mark at the very start is not cut at, as nothing would be left. "blue sky/abc" and "blue
  // sky of abc" both end as "bluesky".
  if (slash != std::u32string::npos && slash > 0) folded.resize(slash);
  const std::size_t of = folded.find(U" of ");
  if (of != std::u32string::npos && of > 0) folded.resize(of);
  std::u32string c;
  for (char32_t ch : folded)
    if (is_letter_or_digit(ch)) c += ch;
  return c;
}

std::u32string without_blanks(const std::u32string& s) {
  std::u32string o;
  for (char32_t c : s)
    if (c != U' ' && c != U'\t' && c != U'\u00A0') o += c;
  return o;
}

// How many letters may differ for names this long: one in six.
int allowed_edits(std::size_t length) { return std::min(3, static_cast<int>(length) / 6); }

// Finds the first difference, then wants the two characters there crossed and the rest equal.
// "form" and "from" stop at i = 1, where "or" meets "ro" and "m" equals "m". Equal texts give
// false.
bool one_transposition(const std::u32string& a, const std::u32string& b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

using Histogram = std::array<std::uint8_t, 32>;

struct Name {
  const ResultRow* row;
  std::u32string spaced, unspaced, core;
  Histogram letters;  // of the core
};

// String literals last as long as the program, so a Variant can keep the bare pointer.
constexpr const char* SPACING = "the same letters, other spacing";
constexpr const char* TAGGED = "the same without punctuation or group tag";
constexpr const char* SWAPPED = "two letters swapped";
constexpr const char* NEAR = "a few letters apart";

// The most edits allowed_edits ever allows.
constexpr std::size_t MAX_EDITS = 3;

// A lower bound of the edit distance, cheap enough to try on every pair:
// the letters one name has more of than the other, counted in 32 bins.
int bag_distance(const Histogram& a, const Histogram& b) {
  // An edit moves either sum by at most one and a swap moves neither, so the larger sum can't
  // exceed the distance. Letters sharing a bin can only hide differences, which lowers the bound.
  int more = 0, fewer = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int d = a[i] - b[i];
    if (d > 0)
      more += d;
    else
      fewer -= d;
  }
  return std::max(more, fewer);
}

// Whether two names not equal in spacing or core are near spellings.
const char* near_spelling(const Name& a, const Name& b) {
  // Tried before the limit, since "form" and "from" are too short to be allowed any edits.
  if (one_transposition(a.core, b.core)) return SWAPPED;
  // The shorter core sets the limit: 13 and 14 letters allow 13 / 6 = 2 edits, and under six
  // letters none.
  const int limit = allowed_edits(std::min(a.core.size(), b.core.size()));
  if (limit == 0 || bag_distance(a.letters, b.letters) > limit) return nullptr;
  return edit_distance(a.core, b.core, limit) <= limit ? NEAR : nullptr;
}

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

int edit_distance(const std::u32string& a, const std::u32string& b, int limit) {
  const std::size_t n = a.size(), m = b.size();
  // The difference in length is itself a lower bound, so such pairs need no table.
  if ((n > m ? n - m : m - n) > static_cast<std::size_t>(limit)) return limit + 1;
  std::vector<int> prev2(m + 1), prev(m + 1), cur(m + 1);
  std::iota(prev.begin(), prev.end(), 0);
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = static_cast<int>(i);
    int row_min = cur[0];
    for (std::size_t j = 1; j <= m; ++j) {
      int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap reaches two rows and two columns back, which is why three rows are kept.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d = std::min(d, prev2[j - 2] + 1);
      cur[j] = d;
      row_min = std::min(row_min, d);
    }
    // The minimum rises by at most one a row, so the row before holds at least limit, and a swap
    // from it costs one more. No later cell can come back under the limit.
    if (row_min > limit) return limit + 1;
    // After both swaps prev holds the row just filled and cur a spare to overwrite, so the result
    // is read from prev.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return std::min(prev[m], limit + 1);
}

std::vector<Suggestion> suggest_variants(const Results& results, int only_category) {
  std::vector<Suggestion> out;
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (only_category >= 0 && c != only_category) continue;
    const std::vector<ResultRow>& rows = results.tables[c];
    std::vector<Name> names;
    for (const ResultRow& r : rows) {
      Name n{&r, chars(fold_name(r.name)), {}, {}, {}};
      n.unspaced = without_blanks(n.spaced);
      n.core = core(n.spaced);
      for (char32_t ch : n.core) ++n.letters[ch % 32];
      names.push_back(std::move(n));
    }
    std::vector<std::size_t> parent(names.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<const char*> why(names.size(), nullptr);
    // Rows come in rank order, so the root of each group, its lowest
    // index, is the name most ballots favoured.
    auto link = [&](std::size_t i, std::size_t j, const char* w) {
      // The later row takes the reason, and the first reason given stays, so the passes run from
      // the closest likeness to the loosest.
      if (i > j) std::swap(i, j);
      const std::size_t a = find_root(parent, i), b = find_root(parent, j);
      if (a == b) return;
      parent[std::max(a, b)] = std::min(a, b);
      if (why[j] == nullptr) why[j] = w;
    };
    // Equal keys through a table, not pair by pair.
    auto link_equal = [&](std::u32string Name::*key, const char* w) {
      std::unordered_map<std::u32string, std::size_t> first;
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Names of punctuation alone have an empty core and would otherwise all be joined.
        if ((names[i].*key).empty()) continue;
        const auto [it, added] = first.emplace(names[i].*key, i);
        if (!added) link(it->second, i, w);
      }
    };
    link_equal(&Name::unspaced, SPACING);
    link_equal(&Name::core, TAGGED);
    // Near spellings only between cores whose lengths are close enough.
    std::vector<std::size_t> by_length(names.size());
    std::iota(by_length.begin(), by_length.end(), 0);
    // Sorted by length, the inner loop can stop at the first core more than MAX_EDITS longer.
    std::stable_sort(by_length.begin(), by_length.end(), [&](std::size_t a, std::size_t b) {
      return names[a].core.size() < names[b].core.size();
    });
    for (std::size_t x = 0; x < by_length.size(); ++x) {
      const Name& a = names[by_length[x]];
      if (a.core.empty()) continue;
      for (std::size_t y = x + 1;
           y < by_length.size() && names[by_length[y]].core.size() <= a.core.size() + MAX_EDITS;
           ++y) {
        const Name& b = names[by_length[y]];
        if (a.unspaced == b.unspaced || a.core == b.core) continue;
        if (const char* w = near_spelling(a, b)) link(by_length[x], by_length[y], w);
      }
    }
    std::vector<long> group_of(names.size(), -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::size_t root = find_root(parent, i);
      // A root opens no group by itself, so a name without variants yields no suggestion.
      if (root == i) continue;
      if (group_of[root] < 0) {
        group_of[root] = static_cast<long>(out.size());
        out.push_back({c, names[root].row->name, names[root].row->ballots, {}});
      }
      // A row can join without a reason of its own: if 0 and 2 are linked, then 1 and 2, row 2
      // keeps its first reason and row 1 has none.
      out[static_cast<std::size_t>(group_of[root])].variants.push_back(
          {names[i].row->name, names[i].row->ballots,
           why[i] != nullptr ? why[i] : "like another variant"});
    }
  }
  return out;
}

std::string suggestions_text(const std::vector<Suggestion>& suggestions) {
  auto votes = [](long long n) { return std::to_string(n) + (n == 1 ? " ballot" : " ballots"); };
  std::string out;
  for (const Suggestion& s : suggestions) {
    const std::string category = CATEGORIES[s.category].name;
    out += "# " + category + ": \"" + s.name + "\", " + votes(s.ballots) + "\n";
    // The line's first "=" ends the canonical name.
    const bool nameable = s.name.find('=') == std::string::npos;
    if (!nameable) out += "#   (holds \"=\", so no alias line can have it as the canonical name)\n";
    std::string line = category + ": " + s.name + " =";
    bool first = true;
    for (const Variant& v : s.variants) {
      // A comma would split the alias line's list.
      const bool listable = v.name.find(',') == std::string::npos;
      out += "#   \"" + v.name + "\", " + votes(v.ballots) + ": " + v.why +
             (listable ? "" : " (holds a comma, so no alias line can name it)") + "\n";
      if (!listable) continue;
      line += (first ? " " : ", ") + v.name;
      first = false;
    }
    // Written only when at least one variant could be listed; otherwise the comment lines stand
    // alone.
    if (!first && nameable) out += line + "\n";
    out += "\n";
  }
  return out;
}
