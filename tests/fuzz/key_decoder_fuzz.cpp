// Any byte stream through the key decoder, with the escape delay running
// out wherever the input says: bit 0 of the first byte sets code page 437
// input, the second names the value that stands for a timeout in the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/key_decoder_invariants.h"

namespace {

void check(const char* broken) {
  if (broken == nullptr) return;
  std::fprintf(stderr, "key decoder: %s\n", broken);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t timeout_mark = data[1];
  KeyStreamCheck c;
  key_check_init(&c);
  c.decoder.cp437_input = (data[0] & 1) != 0;
  for (std::size_t i = 2; i < size; ++i)
    check(data[i] == timeout_mark ? key_check_timeout(&c) : key_check_feed(&c, data[i]));
  check(key_check_timeout(&c));
  return 0;
}
