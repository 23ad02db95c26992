/*
 * A budget refilled by elapsed time and capped at one second's worth decides how many bytes pass.
 * whole_keys then pulls that count back to a boundary between keys, and only the bytes passed are
 * charged.
 */
#include "web/key_budget.h"

#include <algorithm>

namespace {

constexpr unsigned char ESC = 0x1B;
// A key's escape sequence is never longer (CSI 1 ; 5 ~ and the like).
constexpr std::size_t LONGEST_SEQUENCE = 16;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the key that starts with the ESC at s[i] ends.
std::size_t sequence_end(const unsigned char* s, std::size_t i, std::size_t len) {
  if (i + 1 >= len) return i + 1;  // the Esc key alone
  if (s[i + 1] == 'O') return std::min(len, i + 3);
  if (s[i + 1] != '[') return i + 2;
  for (std::size_t j = i + 2; j < len; ++j)
    if (s[j] >= 0x40 && s[j] <= 0x7E) return j + 1;
  // An unfinished sequence reaches to the end of the input, so a cut within it moves back before
  // its ESC.
  return len;
}

}  // namespace

std::size_t whole_keys(const char* keys, std::size_t want, std::size_t len) {
  const auto* s = reinterpret_cast<const unsigned char*>(keys);
  std::size_t n = std::min(want, len);
  if (n == len) return n;
  // s[n] is the first byte left out; a UTF-8 character has at most three continuation bytes to
  // step back over.
  for (int back = 0; back < 3 && n > 0 && is_continuation(s[n]); ++back) --n;
  // For "ab", ESC, "[A" and a want of 4, the sequence ends at 5, so n drops to 2.
  for (std::size_t i = n; i-- > 0 && n - i <= LONGEST_SEQUENCE;)
    if (s[i] == ESC) {
      if (sequence_end(s, i, len) > n) n = i;
      break;
    }
  return n;
}

std::size_t key_budget_take(KeyBudget* b, int per_second, const char* keys, std::size_t len,
                            long long now_ms) {
  const double full = per_second;
  // The first call starts full; later, at 100 a second, 250 ms adds 25.
  b->left = b->at_ms < 0
                ? full
                : std::min(full, b->left + static_cast<double>(now_ms - b->at_ms) * full / 1000.0);
  b->at_ms = now_ms;
  const std::size_t n = whole_keys(keys, static_cast<std::size_t>(b->left), len);
  b->left -= static_cast<double>(n);
  return n;
}
