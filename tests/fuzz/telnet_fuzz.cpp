// Any bytes from a caller's connection, cut into reads anywhere: the door
// answers only with refusals, never more than it owes, and hands on no
// more than it got; and anything it sends escapes every IAC and ends
// every CR as telnet wants.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "door/telnet.h"
#include "tests/fuzz/fuzz_check.h"

using namespace telnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the length of the reads.
  const std::size_t slice = 1 + data[0] % 64;
  TelnetReceiver r;
  telnet_receiver_init(&r);
  std::vector<unsigned char> got(slice), reply(slice + 2);
  for (std::size_t at = 1; at < size; at += slice) {
    const std::size_t n = at + slice <= size ? slice : size - at;
    std::size_t dn = 0, rn = 0;
    telnet_receive(&r, data + at, n, got.data(), &dn, reply.data(), &rn);
    fuzz_require(dn <= n, "more typed bytes than were read");
    fuzz_require(rn <= n + 2 && rn % 3 == 0, "an answer that is not whole refusals");
    for (std::size_t i = 0; i < rn; i += 3)
      fuzz_require(reply[i] == IAC && (reply[i + 1] == DONT || reply[i + 1] == WONT),
                   "an answer that is not a refusal");
  }

  // The same bytes sent out.
  std::vector<unsigned char> out;
  std::size_t i = 1;
  while (i < size) {
    const std::size_t run = telnet_plain_run(data + i, size - i);
    out.insert(out.end(), data + i, data + i + run);
    i += run;
    if (i < size) {
      unsigned char pair[2];
      telnet_escaped(data[i], pair);
      out.insert(out.end(), pair, pair + 2);
      ++i;
    }
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k] == IAC) {
      fuzz_require(k + 1 < out.size() && out[k + 1] == IAC, "an IAC sent alone");
      ++k;
    } else if (out[k] == '\r') {
      fuzz_require(k + 1 < out.size() && (out[k + 1] == '\n' || out[k + 1] == '\0'),
                   "a bare CR sent");
    }
  }
  return 0;
}
