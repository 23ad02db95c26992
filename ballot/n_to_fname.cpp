#include "ballot/n_to_fname.h"

#include <cstring>

#include "ballot/name.h"
#include "ballot/reserved_name.h"
#include "ballot/vfchar.h"
#include "console/conio.h"

namespace {
// The name keeps eight of the handle field's nine cells.
constexpr int STEM_LENGTH = 8;
// The allowed characters and the first NUL: a terminator is found too, so
// it stays where it is.
constexpr int LOOKUP_LENGTH = 79;
}  // namespace

void n_to_fname(unsigned char* filename) {
  clrscr();
  for (int i = 0; i < HANDLE_LENGTH; ++i) {
    if (std::memchr(vfchar, filename[i], LOOKUP_LENGTH) == nullptr) filename[i] = '_';
  }
  filename[STEM_LENGTH] = '\0';
  std::strcat(reinterpret_cast<char*>(filename), ".DAT");
#ifdef _WIN32
  // There a name such as CON.DAT would write to the device, not a file.
  avoid_reserved_name(reinterpret_cast<char*>(filename));
#endif
}
