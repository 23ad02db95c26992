/*
 * Walks the text line by line, trims blanks and turns each remaining line into a digest, either by
 * hashing a key or by decoding hex. The caller gets the same kind of entry for both, in file
 * order, with repeats kept.
 */
#include "keys/key_file.h"

#include <cstring>

#include "keys/vote_key.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On false, digest may already be partly overwritten.
bool from_hex(const char* s, std::size_t n, unsigned char digest[SHA256_SIZE]) {
  if (n != 2 * SHA256_SIZE) return false;
  for (std::size_t i = 0; i < SHA256_SIZE; ++i) {
    const int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool key_file_digests(const char* text, std::size_t length, unsigned char (*digests)[SHA256_SIZE],
                      std::size_t max, std::size_t* count, int* bad_line) {
  *count = 0;
  int line_no = 0;
  for (std::size_t pos = 0; pos < length;) {
    ++line_no;
    const char* line = text + pos;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', length - pos));
    std::size_t n = end == nullptr ? length - pos : static_cast<std::size_t>(end - line);
    // Steps past the newline before n is trimmed. A last line without one puts pos beyond length,
    // which ends the loop.
    pos += n + 1;
    std::size_t a = 0;
    while (a < n && is_blank(line[a])) ++a;
    while (n > a && is_blank(line[n - 1])) --n;
    if (a == n || line[a] == '#') continue;
    // Checked only when another entry turns up, so comments after the last allowed key do no harm.
    if (*count == max) {
      *bad_line = 0;
      return false;
    }
    char key[VOTE_KEY_SIZE];
    if (vote_key_normalise(line + a, n - a, key))
      vote_key_digest(key, digests[*count]);
    else if (!from_hex(line + a, n - a, digests[*count])) {
      *bad_line = line_no;
      return false;
    }
    ++*count;
  }
  return true;
}
