// Any bytes as a ballot file: the check accepts exactly the well-formed
// files, and a refusal says where and why.
//
// A file it accepts is the canonical layout of its own answers: built
// again from them, it gives the very same bytes; and every answer turns
// into valid UTF-8 with no control character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ballot/ballot_format.h"
#include "console/cp437.h"
#include "tally/ballot_check.h"
#include "tally/names.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_text(const std::string& utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(utf8.data() + i), utf8.size() - i, &u);
    fuzz_require(u >= 0x20 && !(u >= 0x80 && u < 0xA0), "an answer gives a control or bad UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BallotFault fault{-1, ""};
  if (!check_ballot(data, size, &fault)) {
    const long long end = static_cast<long long>(size < BALLOT_FILE_SIZE ? size : BALLOT_FILE_SIZE);
    fuzz_require(fault.offset >= 0 && fault.offset <= end, "a fault outside the file");
    fuzz_require(!fault.reason.empty(), "a fault without a reason");
    return 0;
  }
  fuzz_require(size == BALLOT_FILE_SIZE, "a ballot of another size accepted");
  std::string again(BALLOT_FILE_SIZE, '\0');
  std::memcpy(again.data(), BALLOT_MAGIC, BALLOT_MAGIC_SIZE);
  for (int r = 0; r < BALLOT_RECORD_COUNT; ++r)
    for (int p = 0; p < BALLOT_PLACES_PER_RECORD; ++p) {
      const std::string_view a = ballot_answer(data, r, p);
      fuzz_require(a.size() <= BALLOT_ANSWER_TEXT_MAX, "an answer too long");
      again.replace(static_cast<std::size_t>(ballot_answer_offset(r, p)), a.size(), a);
      check_text(cp437_to_utf8(a));
      check_text(fold_name(cp437_to_utf8(a)));
    }
  fuzz_require(std::memcmp(again.data(), data, size) == 0,
               "an accepted ballot is not its answers' layout");
  return 0;
}
