#include "tests/support/scripted_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "console/conio.h"
#include "console/device.h"
#include "console/video.h"

namespace {
std::deque<int> keys;
int presents = 0;
unsigned char presented_screen[SCREEN_BYTES];
}  // namespace

void script_keys(std::initializer_list<int> list) {
  for (int k : list) keys.push_back(k);
}

void script_text(const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

int script_keys_left() { return static_cast<int>(keys.size()); }
int script_presents() { return presents; }
const unsigned char* script_presented_screen() { return presented_screen; }

void script_reset() {
  keys.clear();
  presents = 0;
  std::memset(presented_screen, 0, sizeof presented_screen);
  console_reset();
}

void device_present() {
  ++presents;
  std::memcpy(presented_screen, screenaddr, sizeof presented_screen);
}

int device_read_key() {
  if (keys.empty()) {
    // A test that reads more keys than it scripted is wrong; say so loudly
    // instead of hanging or inventing a key.
    std::fprintf(stderr, "scripted device: the test ran out of keys\n");
    std::abort();
  }
  int k = keys.front();
  keys.pop_front();
  return k;
}
