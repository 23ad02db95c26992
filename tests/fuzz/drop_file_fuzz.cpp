// Any drop file: it gives either a caller within every field's bounds, or
// one error line a caller's terminal can show as it stands.
//
// A caller: a known kind, a comm type and handle as that kind has them,
// minutes and node in bounds, an alias of printable code page 437 with no
// blank at either end. An error: one line of printable ASCII that starts
// "ballot: " and says something.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "door/drop_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr unsigned char UNWRITTEN = 0xA5;

void check_caller(const DropFile& d) {
  fuzz_require(d.kind == DROP_DOOR32 || d.kind == DROP_DOOR_SYS || d.kind == DROP_DOOR_SYS_OLD,
               "an unknown kind");
  if (d.kind == DROP_DOOR32) {
    fuzz_require(d.comm_type >= COMM_LOCAL && d.comm_type <= COMM_TELNET,
                 "a comm type out of bounds");
    fuzz_require(d.handle >= -DROP_HANDLE_MAX && d.handle <= DROP_HANDLE_MAX,
                 "a handle out of bounds");
  } else {
    fuzz_require(d.comm_type == COMM_LOCAL && d.handle == -1, "a DOOR.SYS caller with a handle");
  }
  fuzz_require(d.minutes_left >= 0 && d.minutes_left <= DROP_MINUTES_MAX, "minutes out of bounds");
  fuzz_require(d.node >= 0 && d.node <= DROP_NODE_MAX, "a node out of bounds");
  fuzz_require(std::memchr(d.alias, '\0', sizeof d.alias) != nullptr,
               "the alias is not terminated");
  const std::size_t n = std::strlen(d.alias);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(d.alias[i]);
    fuzz_require(c >= 0x20 && c != 0x7F, "the alias holds a control character");
  }
  fuzz_require(n == 0 || (d.alias[0] != ' ' && d.alias[n - 1] != ' '),
               "the alias has blanks around it");
}

void check_error(const char* error) {
  fuzz_require(std::memchr(error, '\0', DROP_ERROR_MAX) != nullptr, "the error is not terminated");
  fuzz_require(std::strncmp(error, "ballot: ", 8) == 0 && std::strlen(error) > 12,
               "the error says nothing");
  for (const char* p = error; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    fuzz_require(c >= 0x20 && c < 0x7F, "the error is not printable ASCII");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly as long as the file: the parser must not look for a NUL.
  const std::vector<char> text(data, data + size);
  DropFile d;
  std::memset(&d, UNWRITTEN, sizeof d);
  char error[DROP_ERROR_MAX];
  std::memset(error, UNWRITTEN, sizeof error);
  if (parse_drop_file(text.data(), text.size(), "DROP", &d, error)) {
    check_caller(d);
  } else {
    check_error(error);
  }
  return 0;
}
