// A tiny program on the real terminal device, for testing the device
// without the ballot's stages: it shows every key code it reads.
//   q or Esc ends it with status 0; ! makes it crash on a real fault, #
//   too, as an update cut short in the line-drawing set would leave it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/conio.h"
#include "console/pc_keys.h"
#include "console/terminal.h"

int main() {
  console_reset();
  terminal_start();
  textattr(0x1E);
  cputs("probe ready");
  textattr(0x4F);
  gotoxy(70, 25);
  cputs("corner\xDB\xB2\xB1\xB0");
  textattr(0x07);
  char log[2048] = "keys:";
  for (;;) {
    const int k = getch();
    const std::size_t len = std::strlen(log);
    if (len < sizeof log - 8) std::snprintf(log + len, sizeof log - len, " %d", k);
    gotoxy(1, 3);
    cputs(log);
    if (k == 'q' || k == pc_key::ESC) return 0;
    if (k == '#') {
      [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, "\x1b(0qqq", 6);
    }
    if (k == '!' || k == '#') {
      // A store to a page that allows none: the kernel's fault, not a sent signal.
      void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
    }
  }
}
