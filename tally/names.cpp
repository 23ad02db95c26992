/*
 * Converts ballot names between code page 437 and UTF-8, measures and trims them, and builds the
 * key that matches spellings. The UTF-8 readers share one decoding loop, each_char, which passes
 * on a negative value for bad input, and each caller decides what that becomes. Folding trims
 * first, then lowers each character.
 */
#include "tally/names.h"

#include "console/cp437.h"
#include "tally/key_value.h"

namespace {

// Simple lower-case mapping of the letters code page 437 and the alias
// files' Latin and Greek capitals use.
char32_t fold_char(char32_t u) {
  if (u >= U'A' && u <= U'Z') return u + 0x20;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 0x20;
  // U+03A2 is unassigned, a gap in the Greek capitals.
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return u + 0x20;
  return u;
}

template <typename F>
void each_char(std::string_view utf8, F f) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Stays negative unless the decoder finds a character.
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(utf8.data() + i), utf8.size() - i, &u);
    f(u);
  }
}

void append(std::string* out, char32_t u) {
  char b[4];
  out->append(b, utf8_encode(u, b));
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append(&out, cp437_to_unicode(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8_to_cp437(std::string_view utf8, char fallback) {
  std::string out;
  each_char(utf8, [&](long u) {
    const int b = u < 0 ? -1 : unicode_to_cp437(static_cast<char32_t>(u));
    out += b < 0 ? fallback : static_cast<char>(b);
  });
  return out;
}

std::size_t utf8_length(std::string_view utf8) {
  std::size_t n = 0;
  each_char(utf8, [&](long) { ++n; });
  return n;
}

std::string_view trim_name(std::string_view utf8) {
  constexpr std::string_view NO_BREAK_SPACE = "\xC2\xA0";
  while (true) {
    const std::size_t before = utf8.size();
    utf8 = trim_blanks(utf8);
    if (utf8.substr(0, 2) == NO_BREAK_SPACE) utf8.remove_prefix(2);
    if (utf8.size() >= 2 && utf8.substr(utf8.size() - 2) == NO_BREAK_SPACE) utf8.remove_suffix(2);
    // Blanks and no-break spaces can alternate, so passes repeat until one removes nothing.
    if (utf8.size() == before) return utf8;
  }
}

std::string fold_name(std::string_view utf8) {
  std::string out;
  each_char(trim_name(utf8),
            [&](long u) { append(&out, u < 0 ? U'\uFFFD' : fold_char(static_cast<char32_t>(u))); });
  return out;
}
