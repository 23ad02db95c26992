/*
 * Plays the console's display and keyboard: device_present logs a copy of the screen and cursor,
 * and device_read_key hands out queued keys in order. The queue, log, sentinel cell and hook are
 * shared state that lasts until script_reset.
 */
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
// What a caller reads before the first wait: nothing was shown yet.
const unsigned char NOTHING_SHOWN[SCREEN_BYTES] = {};
std::vector<Presented> present_log;
int sentinel_cell = -1;
std::function<void()> key_wait_hook;
constexpr unsigned char SENTINEL = 0x01;
constexpr unsigned char SENTINEL_ATTR = 0x5D;
}  // namespace

const std::vector<Presented>& script_present_log() { return present_log; }
void script_sentinel(int cell) { sentinel_cell = cell; }
void script_at_key_wait(std::function<void()> hook) { key_wait_hook = std::move(hook); }

void script_keys(std::initializer_list<int> list) {
  for (int k : list) keys.push_back(k);
}

void script_text(const std::string& text) {
  // The unsigned loop variable keeps bytes from 0x80 up positive; a signed char would queue them
  // as negative codes.
  for (unsigned char c : text) keys.push_back(c);
}

int script_keys_left() { return static_cast<int>(keys.size()); }
int script_presents() { return static_cast<int>(present_log.size()); }
const unsigned char* script_presented_screen() {
  return present_log.empty() ? NOTHING_SHOWN : present_log.back().cells.data();
}

void script_reset() {
  keys.clear();
  present_log.clear();
  sentinel_cell = -1;
  key_wait_hook = nullptr;
  console_reset();
}

void device_present() {
  // Copied before the sentinel is written below, though one from the previous call that nothing
  // painted over does show in the copy.
  Presented p{std::vector<unsigned char>(screenaddr, screenaddr + SCREEN_BYTES), console.x,
              console.y, console.cursor_shape, false};
  if (sentinel_cell >= 0) {
    // Two bytes per cell, character then attribute: cell 81 starts at byte 162.
    unsigned char* c = screenaddr + 2 * sentinel_cell;
    p.sentinel_survived = c[0] == SENTINEL && c[1] == SENTINEL_ATTR;
    c[0] = SENTINEL;
    c[1] = SENTINEL_ATTR;
  }
  present_log.push_back(std::move(p));
}

int device_read_key() {
  // Runs before the empty check, so the hook may itself queue the key read next.
  if (key_wait_hook) key_wait_hook();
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
