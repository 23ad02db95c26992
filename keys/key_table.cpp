/*
 * Loads the key file into one static table of digests and checks typed keys against it. Loading
 * reads, parses, wipes the text and sorts; a lookup then normalises the typed key, hashes it and
 * searches the sorted table. The table is shared without locking, so load it before any lookup.
 */
#include "keys/key_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/regular_file.h"
#include "keys/key_file.h"
#include "keys/vote_key.h"

namespace {

// A key's line is ten bytes, a digest's 65; room for every line a digest.
constexpr std::size_t FILE_MAX = VOTE_KEYS_MAX * (2 * SHA256_SIZE + 2);
char file_text[FILE_MAX];
unsigned char digests[VOTE_KEYS_MAX][SHA256_SIZE];
std::size_t digest_count = 0;
bool loaded = false;

int compare(const void* a, const void* b) { return std::memcmp(a, b, SHA256_SIZE); }

}  // namespace

bool vote_keys_load(const char* path, char error[VOTE_KEYS_ERROR_MAX]) {
  std::size_t length = 0;
  switch (read_regular_file(path, file_text, FILE_MAX, &length)) {
    case FILE_READ:
      break;
    case FILE_UNREADABLE:
      std::snprintf(error, VOTE_KEYS_ERROR_MAX, "%.1024s: cannot read the vote keys: %s", path,
                    std::strerror(errno));
      return false;
    case FILE_NOT_REGULAR:
      std::snprintf(error, VOTE_KEYS_ERROR_MAX, "%.1024s: the vote keys must be a regular file",
                    path);
      return false;
    case FILE_TOO_LARGE:
      std::snprintf(error, VOTE_KEYS_ERROR_MAX, "%.1024s: more vote keys than %zu", path,
                    VOTE_KEYS_MAX);
      return false;
  }
  // Zero after a failed parse means too many keys; a real line number starts at 1.
  int bad_line = 0;
  const bool read =
      key_file_digests(file_text, length, digests, VOTE_KEYS_MAX, &digest_count, &bad_line);
  // Only the digests stay in memory while voters type.
  std::memset(file_text, 0, length);
  if (!read) {
    if (bad_line == 0)
      std::snprintf(error, VOTE_KEYS_ERROR_MAX, "%.1024s: more vote keys than %zu", path,
                    VOTE_KEYS_MAX);
    else
      std::snprintf(error, VOTE_KEYS_ERROR_MAX,
                    "%.1024s:%d: not a vote key (like K7QX-M2PA) nor its SHA-256", path, bad_line);
    return false;
  }
  if (digest_count == 0) {
    std::snprintf(error, VOTE_KEYS_ERROR_MAX, "%.1024s: no vote keys in it", path);
    return false;
  }
  // bsearch needs the table in the order of this same compare function. Sorting gives up file
  // order, which no lookup uses.
  std::qsort(digests, digest_count, SHA256_SIZE, compare);
  loaded = true;
  return true;
}

bool vote_keys_required() { return loaded; }

// hex is written only when the key is found. With no keys loaded the count is 0, so the search
// finds nothing.
bool vote_key_accepted(const char* typed, std::size_t length, char hex[SHA256_HEX_SIZE]) {
  char key[VOTE_KEY_SIZE];
  if (!vote_key_normalise(typed, length, key)) return false;
  unsigned char digest[SHA256_SIZE];
  vote_key_digest(key, digest);
  if (std::bsearch(digest, digests, digest_count, SHA256_SIZE, compare) == nullptr) return false;
  sha256_hex(digest, hex);
  return true;
}

// The old digests stay in the array, but a count of 0 puts them out of the search's reach.
void vote_keys_clear() {
  digest_count = 0;
  loaded = false;
}
