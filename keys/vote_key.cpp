/*
 * Brings typed text to a single written form and hashes that form. Normalising turns the letters
 * into alphabet places and vote_key_from rebuilds the text, so "k7qxm2pa" and "K7QX-M2PA" give the
 * same digest.
 */
#include "keys/vote_key.h"

#include <cstring>

namespace {

constexpr std::size_t HYPHEN_AT = VOTE_KEY_CHARACTERS / 2;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool vote_key_normalise(const char* typed, std::size_t length, char out[VOTE_KEY_SIZE]) {
  while (length > 0 && is_blank(typed[length - 1])) --length;
  std::size_t at = 0;
  while (at < length && is_blank(typed[at])) ++at;
  char letters[VOTE_KEY_CHARACTERS];
  std::size_t n = 0;
  bool hyphen = false;
  for (; at < length; ++at) {
    char c = typed[at];
    // One hyphen, where the written form has it.
    if (c == '-' && n == HYPHEN_AT && !hyphen) {
      hyphen = true;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The NUL needs its own test because strchr would find the alphabet's terminator. The count
    // test stops a ninth letter before it overruns letters.
    if (c == '\0' || std::strchr(VOTE_KEY_ALPHABET, c) == nullptr || n == VOTE_KEY_CHARACTERS)
      return false;
    letters[n++] = c;
  }
  if (n != VOTE_KEY_CHARACTERS) return false;
  std::size_t indices[VOTE_KEY_CHARACTERS];
  for (std::size_t i = 0; i < n; ++i)
    indices[i] =
        static_cast<std::size_t>(std::strchr(VOTE_KEY_ALPHABET, letters[i]) - VOTE_KEY_ALPHABET);
  vote_key_from(indices, out);
  return true;
}

void vote_key_from(const std::size_t letters[VOTE_KEY_CHARACTERS], char out[VOTE_KEY_SIZE]) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < VOTE_KEY_CHARACTERS; ++i) {
    if (i == HYPHEN_AT) out[o++] = '-';
    out[o++] = VOTE_KEY_ALPHABET[letters[i] % VOTE_KEY_ALPHABET_SIZE];
  }
  out[o] = '\0';
}

void vote_key_digest(const char key[VOTE_KEY_SIZE], unsigned char digest[SHA256_SIZE]) {
  // Hashes the nine visible characters, hyphen included and NUL left out; changing this would
  // invalidate digests already handed out.
  sha256(key, VOTE_KEY_LENGTH, digest);
}
