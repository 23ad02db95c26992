/*
 * Compares the part of a name before its first dot, ignoring ASCII case, with the device names
 * Windows reserves, and lengthens a match by one character so that it no longer matches.
 */
#include "ballot/reserved_name.h"

#include <cstring>

namespace {

// CONIN$ and CONOUT$ open the console's input and screen, whatever follows.
constexpr const char* DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// These take one digit 1-9 after them.
constexpr const char* NUMBERED_DEVICES[] = {"COM", "LPT"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `s` is raised to capitals, so `device` must already be in them.
bool same_letters(const char* s, const char* device, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (upper(s[i]) != device[i]) return false;
  }
  return true;
}

std::size_t stem_length(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot == nullptr ? std::strlen(name) : static_cast<std::size_t>(dot - name);
}

}  // namespace

bool is_reserved_name(const char* name) {
  const std::size_t n = stem_length(name);
  for (const char* d : DEVICES) {
    // The lengths must agree too, or "CONSOLE" would pass for CON.
    if (std::strlen(d) == n && same_letters(name, d, n)) return true;
  }
  if (n == 4 && name[3] >= '1' && name[3] <= '9') {
    for (const char* d : NUMBERED_DEVICES) {
      if (same_letters(name, d, 3)) return true;
    }
  }
  return false;
}

void avoid_reserved_name(char* name) {
  if (!is_reserved_name(name)) return;
  const std::size_t n = stem_length(name);
  // Shifts the extension and its NUL, 5 bytes for "con.DAT"; the ranges overlap, hence memmove.
  std::memmove(name + n + 1, name + n, std::strlen(name + n) + 1);
  name[n] = '_';
}
