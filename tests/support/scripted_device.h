// A keyboard for tests: the console reads the keys queued here, in order.
#pragma once

#include <initializer_list>
#include <string>

// Queues keys: plain codes 1-255, or EXTENDED_KEY + second code.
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
// Empties the queue and the counters; resets the console to its start.
void script_reset();
