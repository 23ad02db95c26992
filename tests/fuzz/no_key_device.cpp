// The device for the fuzz targets that read no key: output only, and any
// key read is a fault of the code under test.
#include "console/device.h"
#include "tests/fuzz/fuzz_check.h"

void device_present() {}

int device_read_key() {
  fuzz_require(false, "a key was read by code that reads none");
  return 0;
}
