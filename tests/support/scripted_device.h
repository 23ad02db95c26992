// A keyboard for tests: the console reads the keys queued here, in order.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Queues keys: plain codes 1-255, or extended(second code).
void script_keys(std::initializer_list<int> keys);
// Queues every byte of text as a plain key.
void script_text(const std::string& text);
// Keys queued and not yet read.
int script_keys_left();
// Times the console has brought the display up to date.
int script_presents();
// The screen cells as they were the last time the display was brought up
// to date, that is as the voter saw them at the last key wait.
const unsigned char* script_presented_screen();
// What the voter saw at one key wait.
struct Presented {
  std::vector<unsigned char> cells;  // SCREEN_BYTES
  int x, y, shape;
  bool sentinel_survived;  // the sentinel cell was not touched since the last wait
};
// Every key wait since the last reset, in order.
const std::vector<Presented>& script_present_log();
// After each key wait, puts a sentinel glyph into this cell (0-1999; -1
// for none), so a test can tell whether the screen was cleared or painted
// over before the next wait.
void script_sentinel(int cell);
// Runs `hook` at every key wait, just before the key is read: a test's way
// to change the world while the voter looks at the screen. Reset clears it.
void script_at_key_wait(std::function<void()> hook);
// Empties the queue and the counters; resets the console to its start.
void script_reset();
