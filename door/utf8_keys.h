// A door caller's keys in UTF-8, where the board passes them through.
//
// A board may convert what the door shows for a UTF-8 caller and hand the
// caller's keys on untouched. So in a door run a well-formed UTF-8
// sequence of a character that code page 437 holds is taken as that
// character, and one of any other character is dropped, as a plain run
// drops what can't be typed; every other byte is code page 437 as it
// stands. A code page 437 caller who types exactly such a pair of bytes
// (say "├╢") gets the one character instead: rare enough to accept.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "console/terminal.h"

// How long the rest of a character cut off at the end of a read may lag.
constexpr int UTF8_TAIL_WAIT_MS = 100;

// Puts the reading in front of `options`' own receive.
void utf8_keys_watch(TerminalOptions* options);

// Turns the bytes b[0..n) into code page 437 in place; returns how many
// are left.
std::size_t utf8_keys_to_cp437(unsigned char* b, std::size_t n);
