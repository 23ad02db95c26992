#include "tally/aliases.h"

#include "tally/key_value.h"
#include "tally/names.h"

namespace {

constexpr int NO_PREFIX = -1;
constexpr int UNKNOWN_PREFIX = -2;

bool is_lower_word(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Splits "ansi: Name" into the category and the rest. A prefix of lower
// case letters is a category's, and UNKNOWN_PREFIX when it names none;
// otherwise NO_PREFIX and the whole text (a name may hold a colon).
int split_category(std::string_view* key, std::string_view* prefix) {
  const std::size_t colon = key->find(':');
  if (colon == std::string_view::npos) return NO_PREFIX;
  *prefix = trim_blanks(key->substr(0, colon));
  if (!is_lower_word(*prefix)) return NO_PREFIX;
  const int c = category_index(*prefix);
  if (c < 0) return UNKNOWN_PREFIX;
  *key = trim_blanks(key->substr(colon + 1));
  return c;
}

}  // namespace

bool parse_aliases(std::string_view text, AliasTable* table, std::string* error) {
  return parse_key_values(
      text,
      [&](int line_no, std::string_view key, std::string_view value) {
        const std::string at = std::to_string(line_no) + ": ";
        std::string_view prefix;
        const int c = split_category(&key, &prefix);
        if (c == UNKNOWN_PREFIX) {
          *error = at + "unknown category \"" + std::string(prefix) + "\" (" +
                   category_names_list() + ")";
          return false;
        }
        if (key.empty()) {
          *error = at + "no canonical name before \"=\"";
          return false;
        }
        auto& scope = c >= 0 ? table->own[c] : table->all;
        const std::string canonical(key);
        const std::string canonical_folded = fold_name(canonical);
        auto add = [&](std::string_view v) {
          const std::string folded = fold_name(v);
          const auto [it, added] = scope.emplace(folded, canonical);
          if (added || fold_name(it->second) == canonical_folded) return true;
          *error =
              at + "\"" + std::string(v) + "\" " +
              (fold_name(it->second) == folded ? std::string("is itself a canonical name")
                                               : "is already a spelling of \"" + it->second + "\"");
          return false;
        };
        // The canonical spelling stands for itself too, so no other line
        // can make it a variant unnoticed. It may hold a comma; the
        // variants are split at theirs.
        if (!add(canonical)) return false;
        std::string_view rest = value;
        while (true) {
          const std::size_t comma = rest.find(',');
          const std::string_view v = trim_blanks(rest.substr(0, comma));
          if (v.empty()) {
            *error = at + "an empty variant";
            return false;
          }
          if (!add(v)) return false;
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
        return true;
      },
      error);
}

const std::string* alias_for(const AliasTable& table, int category, const std::string& folded) {
  const auto own = table.own[category].find(folded);
  if (own != table.own[category].end()) return &own->second;
  const auto all = table.all.find(folded);
  return all != table.all.end() ? &all->second : nullptr;
}
