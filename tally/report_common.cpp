/*
 * Small text helpers for the reports and messages: escaped paths, points lists and counted nouns.
 */
#include "tally/report.h"

#include <cstdio>

#include "console/cp437.h"

std::string printable_path(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    long u = -1;
    const std::size_t n =
        utf8_decode(reinterpret_cast<const unsigned char*>(path.data() + i), path.size() - i, &u);
    // Bad UTF-8 leaves u at -1, so the first test catches it along with the control characters.
    // Every byte of the sequence is escaped: U+0085 becomes \xC2\x85.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
      for (std::size_t k = 0; k < n; ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(path[i + k]));
        out += hex;
      }
    } else {
      out.append(path.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string points_list(const std::vector<long>& per_place) {
  std::string s;
  for (long p : per_place) {
    if (!s.empty()) s += ' ';
    s += std::to_string(p);
  }
  return s;
}

std::string count_of(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
