// Any text as the organiser's alias file (and as a points file and a
// receipt, which share its line syntax): it is taken or refused with one
// line that names the line, and what it takes is consistent.
//
// Taken: every spelling is stored folded, and every canonical name,
// looked up itself, gives a name it folds the same as. Refused: "LINE: "
// and a reason, printable, no line break.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "spool/receipt_check.h"
#include "tally/aliases.h"
#include "tally/names.h"
#include "tally/points.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_error(const std::string& e) {
  std::size_t digits = 0;
  while (digits < e.size() && e[digits] >= '0' && e[digits] <= '9') ++digits;
  fuzz_require(digits > 0 && e.compare(digits, 2, ": ") == 0 && e.size() > digits + 2,
               "an error without its line");
  for (char c : e)
    fuzz_require(c != '\n' && c != '\r' && c != '\x1b', "an error of more than one clean line");
}

void check_scope(const std::unordered_map<std::string, std::string>& scope) {
  for (const auto& [folded, canonical] : scope) {
    fuzz_require(fold_name(folded) == folded, "a spelling stored unfolded");
    const auto it = scope.find(fold_name(canonical));
    fuzz_require(it != scope.end() && fold_name(it->second) == fold_name(canonical),
                 "a canonical name that does not stand for itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  AliasTable aliases;
  if (parse_aliases(text, &aliases, &error)) {
    check_scope(aliases.all);
    for (const auto& scope : aliases.own) check_scope(scope);
  } else {
    check_error(error);
  }

  PointsTable points = default_points();
  error.clear();
  if (parse_points(text, &points, &error)) {
    for (int c = 0; c < CATEGORY_COUNT; ++c) {
      fuzz_require(static_cast<int>(points.per_place[c].size()) == CATEGORIES[c].places,
                   "points for the wrong number of places");
      for (long p : points.per_place[c])
        fuzz_require(p >= 0 && p <= POINTS_MAX, "points out of range");
    }
  } else {
    check_error(error);
  }

  // The spool's one receipt check, as the tally reads receipts.
  char reason[RECEIPT_REASON_MAX];
  if (const char* fault = receipt_fault(text.data(), text.size(), data, size, reason))
    fuzz_require(std::strlen(fault) < RECEIPT_REASON_MAX && fault[0] != '\0', "no reason given");
  return 0;
}
