/*
 * Matches the name from front to back, so that each check reads only bytes the earlier ones have
 * shown to lie within the string.
 */
#include "ballot/stale_temporaries.h"

#include <cstring>

namespace {

constexpr int SUFFIX_LENGTH = 6;  // mkstemp's XXXXXX

bool is_suffix_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_temporary_name_of(const char* name, const char* target) {
  const std::size_t target_length = std::strlen(target);
  if (name[0] != '.' || std::strncmp(name + 1, target, target_length) != 0) return false;
  const char* suffix = name + 1 + target_length;
  if (suffix[0] != '.') return false;
  for (int i = 1; i <= SUFFIX_LENGTH; ++i) {
    if (!is_suffix_char(suffix[i])) return false;
  }
  // For target "a", ".a.Ab12Cd" passes and ".a.Ab12Cde" fails here.
  return suffix[SUFFIX_LENGTH + 1] == '\0';
}
