#include "door/utf8_keys.h"

#include <poll.h>

#include <cerrno>

#include "console/cp437.h"

namespace {

ssize_t (*inner_receive)(int fd, void* bytes, std::size_t size);

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::size_t sequence_length(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 0;
}

// How many bytes the character at the end of b[0..n) still lacks; 0 when
// it is whole or is no UTF-8 at all.
std::size_t missing_at_end(const unsigned char* b, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = b[n - back];
    if (is_continuation(c)) continue;
    const std::size_t want = sequence_length(c);
    return want > back ? want - back : 0;
  }
  return 0;
}

ssize_t utf8_receive(int fd, void* bytes, std::size_t size) {
  ssize_t n = inner_receive(fd, bytes, size);
  if (n <= 0) return n;
  auto* b = static_cast<unsigned char*>(bytes);
  std::size_t have = static_cast<std::size_t>(n);
  const std::size_t missing = missing_at_end(b, have);
  if (missing > 0 && have + missing <= size) {
    struct pollfd more = {fd, POLLIN, 0};
    if (poll(&more, 1, UTF8_TAIL_WAIT_MS) > 0) {
      const ssize_t m = inner_receive(fd, b + have, missing);
      if (m > 0) have += static_cast<std::size_t>(m);
    }
  }
  const std::size_t kept = utf8_keys_to_cp437(b, have);
  if (kept == 0) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(kept);
}

}  // namespace

std::size_t utf8_keys_to_cp437(unsigned char* b, std::size_t n) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < n;) {
    long u = -1;
    const std::size_t taken = b[i] >= 0x80 ? utf8_decode(b + i, n - i, &u) : 1;
    if (b[i] < 0x80 || u < 0 || taken < 2) {
      // ASCII, or a byte that starts no whole character: code page 437.
      b[out++] = b[i++];
      continue;
    }
    // A control character's glyph (U+263A is 0x01) types no control key.
    const int c = unicode_to_cp437(static_cast<char32_t>(u));
    if (c >= 0x80) b[out++] = static_cast<unsigned char>(c);
    i += taken;
  }
  return out;
}

void utf8_keys_watch(TerminalOptions* options) {
  inner_receive = options->receive;
  options->receive = utf8_receive;
}
