// Any file through the three importers (.bin, .xb, .ans). The first byte
// picks the format and whether a page source exists already; the rest is
// the file, copied to a buffer exactly its length so that AddressSanitizer
// catches any read past it.
//
// Every file is either refused with a message naming it, or becomes a
// source that reads back as exactly the file's cells: the importer checks
// that itself and reports a fault when it does not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "art/art_formats.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/page_import.h"
#include "tools/page_source.h"

namespace {

const char* const FILES[] = {"f.bin", "f.xb", "f.ans"};

// A page that paints a little and keeps a prompt, for imports over it.
const std::string EXISTING =
    "# kept\n"
    "page F\n"
    "prompt 24\n"
    "title Kept\n"
    "colours\n"
    "a 0E yellow\n"
    "b 1F\n"
    "end\n"
    "art\n"
    "ab\n"
    "\n"
    "  c\n"
    "end\n"
    "paint\n"
    "ab\n"
    "\n"
    "bba\n"
    "end\n";

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* file = FILES[data[0] % 3];
  const bool over_existing = (data[0] / 3) % 2 == 1;
  const std::vector<unsigned char> art(data + 1, data + size);
  const ImportRequest request{file,
                              art.data(),
                              art.size(),
                              "F",
                              over_existing ? &EXISTING : nullptr,
                              over_existing ? NO_PROMPT : 23};
  std::string source, error;
  const ImportResult result = import_page(request, &source, &error);
  fuzz_require(result != ImportResult::FAULT, error.c_str());
  if (result == ImportResult::WRITTEN) {
    fuzz_require(!source.empty(), "an import gave an empty source");
    fuzz_require(!over_existing || starts_with(source, "# kept\npage F\nprompt 24\ntitle Kept\n"),
                 "an import over a source lost its header lines");
    return 0;
  }
  fuzz_require(starts_with(error, file) && error.size() > std::strlen(file) + 2,
               "a refusal does not name the file and say what is wrong");
  for (char c : error)
    fuzz_require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                 "a refusal shows a control code of the file");
  return 0;
}
