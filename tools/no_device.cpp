// The device behind the console for the page tools: they play files onto
// the emulated screen and read it back, and never show it or read a key.
#include <cstdio>
#include <cstdlib>

#include "console/device.h"

void device_present() {}

int device_read_key() {
  std::fprintf(stderr, "a page tool asked for a key\n");
  std::abort();
}
