#include "screen/color_prn.h"

#include <cstdlib>

#include "console/conio.h"

void color_prn(const char* color_str) {
  const char* p = color_str;
  while (*p != '\0') {
    if (*p == '|') {
      // The code is the next two bytes alone; a text that ends early gives
      // what is there, and printing stops at the terminator.
      char code[3] = {0, 0, 0};
      int taken = 0;
      while (taken < 2 && p[1 + taken] != '\0') {
        code[taken] = p[1 + taken];
        ++taken;
      }
      textcolor(static_cast<int>(std::atol(code)));
      p += 1 + taken;
    } else {
      putch(static_cast<unsigned char>(*p));
      ++p;
    }
  }
}
