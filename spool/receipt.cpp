/*
 * Keeps the receipt's values in one static table, which the setters fill in whatever order they
 * are called and receipt_format reads out in the order of KEYS. Code page 437 text is first turned
 * into UTF-8 and then goes through receipt_set, so both kinds of input meet the same filter and
 * length limit. The table is shared by the whole process and has no lock.
 */
#include "spool/receipt.h"

#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "spool/receipt_keys.h"

namespace {

// The file's order.
constexpr const char* KEYS[] = {
    receipt_key::HANDLE,   receipt_key::FILE_NAME, receipt_key::ALIAS,   receipt_key::NODE,
    receipt_key::SSH_USER, receipt_key::SSH_KEY,   receipt_key::REMOTE,  receipt_key::VOTE_KEY,
    receipt_key::STARTED,  receipt_key::ENDED,     receipt_key::VERSION, receipt_key::SHA256,
};
constexpr int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

char values[KEY_COUNT][RECEIPT_VALUE_MAX + 1];

int key_index(const char* key) {
  for (int k = 0; k < KEY_COUNT; ++k)
    if (std::strcmp(KEYS[k], key) == 0) return k;
  return -1;
}

bool is_control(long u) { return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0); }

// Appends one character's UTF-8 bytes if they fit.
bool append(char* value, std::size_t* length, const char* bytes, std::size_t n) {
  // Refusing leaves the value as it was, so a character is stored whole or not at all.
  if (*length + n > RECEIPT_VALUE_MAX) return false;
  std::memcpy(value + *length, bytes, n);
  *length += n;
  value[*length] = '\0';
  return true;
}

}  // namespace

bool receipt_set(const char* key, const char* utf8) {
  const int k = key_index(key);
  if (k < 0) return false;
  char* value = values[k];
  std::size_t length = 0;
  value[0] = '\0';
  const std::size_t n = std::strlen(utf8);
  for (std::size_t i = 0; i < n;) {
    long u = -1;
    const std::size_t used =
        utf8_decode(reinterpret_cast<const unsigned char*>(utf8 + i), n - i, &u);
    const bool ok = u >= 0 && !is_control(u);
    if (!append(value, &length, ok ? utf8 + i : "?", ok ? used : 1)) break;
    // utf8_decode has to use at least one byte even on bad input, or this loop would not advance.
    i += used;
  }
  return true;
}

bool receipt_set_cp437(const char* key, const unsigned char* text, std::size_t length) {
  char utf8[RECEIPT_VALUE_MAX + 1];
  std::size_t used = 0;
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    char bytes[4];
    const std::size_t n = utf8_encode(cp437_to_unicode(text[i]), bytes);
    // With 253 bytes used, a three-byte character would make 256, so the text ends at 253.
    if (used + n > RECEIPT_VALUE_MAX) break;
    std::memcpy(utf8 + used, bytes, n);
    used += n;
  }
  utf8[used] = '\0';
  return receipt_set(key, utf8);
}

const char* receipt_get(const char* key) {
  const int k = key_index(key);
  return k < 0 ? "" : values[k];
}

void receipt_clear() { std::memset(values, 0, sizeof values); }

std::size_t receipt_format(char out[RECEIPT_TEXT_MAX]) {
  std::size_t length = 0;
  for (int k = 0; k < KEY_COUNT; ++k) {
    if (values[k][0] == '\0') continue;
    // Cannot be cut short: twelve values of 255 bytes, 78 bytes of key names and 4 more bytes per
    // line come to 3186, under 4096.
    const int n =
        std::snprintf(out + length, RECEIPT_TEXT_MAX - length, "%s = %s\n", KEYS[k], values[k]);
    length += static_cast<std::size_t>(n);
  }
  return length;
}
