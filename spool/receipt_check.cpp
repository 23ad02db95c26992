/*
 * Decides whether a receipt is complete and belongs to the ballot's bytes. One pass over the lines
 * ticks off the required keys and keeps the sha256 value; after it the ballot is hashed and the
 * two hex texts are compared. Both inputs go by length and need no NUL. Other keys, such as
 * handle, need only a well-formed line.
 */
#include "spool/receipt_check.h"

#include <string.h>

#include <cstring>

#include "spool/receipt_keys.h"
#include "spool/sha256.h"

bool receipt_complete(const char* receipt, std::size_t receipt_length, const unsigned char* ballot,
                      std::size_t ballot_length) {
  bool seen[receipt_key::REQUIRED_COUNT] = {};
  char sha[SHA256_HEX_SIZE] = "";
  std::size_t pos = 0;
  while (pos < receipt_length) {
    const char* line = receipt + pos;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', receipt_length - pos));
    if (end == nullptr) return false;  // cut off
    const std::size_t n = static_cast<std::size_t>(end - line);
    pos += n + 1;
    // The first " = " splits the line, so a value may itself hold those three characters.
    const char* sep = static_cast<const char*>(memmem(line, n, " = ", 3));
    if (sep == nullptr || sep == line) return false;
    const std::size_t key_length = static_cast<std::size_t>(sep - line);
    const char* value = sep + 3;
    const std::size_t value_length = n - key_length - 3;
    for (int k = 0; k < receipt_key::REQUIRED_COUNT; ++k) {
      if (std::strlen(receipt_key::REQUIRED[k]) != key_length ||
          std::memcmp(receipt_key::REQUIRED[k], line, key_length) != 0)
        continue;
      if (seen[k] || value_length == 0) return false;
      seen[k] = true;
      // This compares addresses, not text, which works because REQUIRED points to these same
      // arrays.
      if (receipt_key::REQUIRED[k] == receipt_key::SHA256) {
        if (value_length != SHA256_HEX_SIZE - 1) return false;
        std::memcpy(sha, value, value_length);
        sha[value_length] = '\0';
      }
    }
  }
  for (bool s : seen)
    if (!s) return false;
  unsigned char digest[SHA256_SIZE];
  sha256(ballot, ballot_length, digest);
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  return std::strcmp(hex, sha) == 0;
}
