// The keys of a PC keyboard and the code the BIOS gives for each, with and
// without modifiers: one table for every device that turns key presses
// into PC codes (the terminal's byte sequences, the Windows console's
// virtual keys).
#pragma once

#include "console/device.h"

namespace pc_keyboard {

constexpr int E = EXTENDED_KEY;

enum Key {
  NO_KEY, HOME, UP, PGUP, LEFT, CENTRE, RIGHT, END, DOWN, PGDN, INS, DEL,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  BACKTAB, ENTER, TAB, BACKSPACE, ESCAPE, KEY_COUNT
};

enum Column { UNMODIFIED, WITH_SHIFT, WITH_CTRL, WITH_ALT, COLUMN_COUNT };

// By column; 0 where the PC gives nothing. Shift leaves the cursor keys
// as they are, as the BIOS does. Enter, Tab, Backspace and Esc give what
// a terminal without the keyboard protocol sends for them, so a key means
// the same whichever way it arrives (Alt there is Esc + byte, dropped).
inline constexpr int KEY_CODES[KEY_COUNT][COLUMN_COUNT] = {
    {0, 0, 0, 0},                  // NO_KEY
    {E + 71, E + 71, E + 119, E + 151},  // HOME
    {E + 72, E + 72, E + 141, E + 152},  // UP
    {E + 73, E + 73, E + 132, E + 153},  // PGUP
    {E + 75, E + 75, E + 115, E + 155},  // LEFT
    {E + 76, E + 76, E + 143, 0},        // CENTRE (keypad 5)
    {E + 77, E + 77, E + 116, E + 157},  // RIGHT
    {E + 79, E + 79, E + 117, E + 159},  // END
    {E + 80, E + 80, E + 145, E + 160},  // DOWN
    {E + 81, E + 81, E + 118, E + 161},  // PGDN
    {E + 82, E + 82, E + 146, E + 162},  // INS
    {E + 83, E + 83, E + 147, E + 163},  // DEL
    {E + 59, E + 84, E + 94, E + 104},   // F1
    {E + 60, E + 85, E + 95, E + 105},   // F2
    {E + 61, E + 86, E + 96, E + 106},   // F3
    {E + 62, E + 87, E + 97, E + 107},   // F4
    {E + 63, E + 88, E + 98, E + 108},   // F5
    {E + 64, E + 89, E + 99, E + 109},   // F6
    {E + 65, E + 90, E + 100, E + 110},  // F7
    {E + 66, E + 91, E + 101, E + 111},  // F8
    {E + 67, E + 92, E + 102, E + 112},  // F9
    {E + 68, E + 93, E + 103, E + 113},  // F10
    {E + 133, E + 135, E + 137, E + 139},  // F11
    {E + 134, E + 136, E + 138, E + 140},  // F12
    {E + 15, E + 15, E + 15, E + 15},      // BACKTAB
    {13, 13, 13, 0},                       // ENTER
    {9, E + 15, 9, 0},                     // TAB
    {8, 8, 8, 0},                          // BACKSPACE
    {27, 27, 27, 27},                      // ESCAPE
};

// The PC code of key k pressed with the modifiers of column c.
constexpr int key_code(Key k, Column c) { return KEY_CODES[k][c]; }

}  // namespace pc_keyboard
