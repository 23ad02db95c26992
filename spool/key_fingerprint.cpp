/*
 * Turns the base64 blob of an SSH public key into its fingerprint, and finds that blob in sshd's
 * record. auth_info_fingerprint splits the record into lines and words and hands the third word to
 * key_fingerprint, which decodes it, hashes the bytes and writes the digest in base64. The decoded
 * blob sits in one static buffer, so two calls must not run at once.
 */
#include "spool/key_fingerprint.h"

#include <cstring>

#include "spool/sha256.h"

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Longest key blob taken: far more than a 16384-bit RSA key or a
// certificate needs.
constexpr std::size_t BLOB_MAX = 16384;

// strchr also finds the terminating NUL, so without the test '\0' would count as value 64.
int base64_value(char c) {
  const char* p = c == '\0' ? nullptr : std::strchr(BASE64, c);
  return p == nullptr ? -1 : static_cast<int>(p - BASE64);
}

// Decodes into out; trailing "=" padding is allowed. Returns the byte
// count, or -1.
long base64_decode(const char* s, std::size_t n, unsigned char* out, std::size_t room) {
  while (n > 0 && s[n - 1] == '=') --n;
  std::size_t length = 0;
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = base64_value(s[i]);
    if (v < 0) return -1;
    // Bits already written out are not masked off; they run off the top, and only the lowest
    // `held` bits still matter.
    bits = (bits << 6) | static_cast<unsigned>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      if (length == room) return -1;
      out[length++] = static_cast<unsigned char>(bits >> held);
    }
  }
  // Two characters leave 4 bits over and three leave 2, which are ignored; a lone last character
  // leaves 6 and can't make a byte.
  return held >= 6 ? -1 : static_cast<long>(length);
}

// Unpadded, as the fingerprints are written.
void base64_encode(const unsigned char* data, std::size_t n, char* out) {
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bits = (bits << 8) | data[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      *out++ = BASE64[(bits >> held) & 0x3F];
    }
  }
  // A 32-byte digest has 256 bits: 42 characters take 252, and the last 4, shifted up by 2, make
  // the 43rd.
  if (held > 0) *out++ = BASE64[(bits << (6 - held)) & 0x3F];
  *out = '\0';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool key_fingerprint(const char* base64, std::size_t length, char out[KEY_FINGERPRINT_SIZE]) {
  static unsigned char blob[BLOB_MAX];
  const long n = base64_decode(base64, length, blob, sizeof blob);
  if (n <= 0) return false;
  unsigned char digest[SHA256_SIZE];
  sha256(blob, static_cast<std::size_t>(n), digest);
  std::memcpy(out, "SHA256:", 7);
  base64_encode(digest, sizeof digest, out + 7);
  return true;
}

bool auth_info_fingerprint(const char* text, std::size_t length, char out[KEY_FINGERPRINT_SIZE]) {
  std::size_t pos = 0;
  while (pos < length) {
    std::size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    // Words: the method, the key type, the blob.
    const char* words[3] = {};
    std::size_t sizes[3] = {};
    int count = 0;
    for (std::size_t i = pos; i < end && count < 3;) {
      while (i < end && is_blank(text[i])) ++i;
      const std::size_t start = i;
      while (i < end && !is_blank(text[i])) ++i;
      if (i > start) {
        words[count] = text + start;
        sizes[count++] = i - start;
      }
    }
    pos = end + 1;
    // A publickey line whose blob does not decode is passed over, and the search goes on.
    if (count == 3 && sizes[0] == 9 && std::memcmp(words[0], "publickey", 9) == 0 &&
        key_fingerprint(words[2], sizes[2], out))
      return true;
  }
  return false;
}
