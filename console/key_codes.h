// The keys of a PC keyboard and the code the BIOS gives for each, with and
// without modifiers: one table for every device that turns key presses
// into PC codes (the terminal's byte sequences, the Windows console's
// virtual keys).
#pragma once

#include "console/pc_keys.h"

namespace pc_keyboard {

constexpr int E = EXTENDED_KEY;
namespace k = pc_key;

enum Key {
  NO_KEY,
  HOME,
  UP,
  PGUP,
  LEFT,
  CENTRE,
  RIGHT,
  END,
  DOWN,
  PGDN,
  INS,
  DEL,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BACKTAB,
  ENTER,
  TAB,
  BACKSPACE,
  ESCAPE,
  KEY_COUNT
};

enum Column { UNMODIFIED, WITH_SHIFT, WITH_CTRL, WITH_ALT, COLUMN_COUNT };

// By column; 0 where the PC gives nothing. Shift leaves the cursor keys
// as they are, as the BIOS does. Enter, Tab, Backspace and Esc give what
// a terminal without the keyboard protocol sends for them, so a key means
// the same whichever way it arrives (Alt there is Esc + byte, dropped).
// clang-format off
inline constexpr int KEY_CODES[KEY_COUNT][COLUMN_COUNT] = {
    {0,              0,              0,              0},               // NO_KEY
    {E + k::HOME,    E + k::HOME,    E + 119,        E + 151},         // HOME
    {E + k::UP,      E + k::UP,      E + 141,        E + 152},         // UP
    {E + k::PGUP,    E + k::PGUP,    E + 132,        E + 153},         // PGUP
    {E + k::LEFT,    E + k::LEFT,    E + 115,        E + 155},         // LEFT
    {E + k::CENTRE,  E + k::CENTRE,  E + 143,        0},               // CENTRE (keypad 5)
    {E + k::RIGHT,   E + k::RIGHT,   E + 116,        E + 157},         // RIGHT
    {E + k::END,     E + k::END,     E + 117,        E + 159},         // END
    {E + k::DOWN,    E + k::DOWN,    E + 145,        E + 160},         // DOWN
    {E + k::PGDN,    E + k::PGDN,    E + 118,        E + 161},         // PGDN
    {E + k::INS,     E + k::INS,     E + 146,        E + 162},         // INS
    {E + k::DEL,     E + k::DEL,     E + 147,        E + 163},         // DEL
    {E + k::F1,      E + 84,         E + 94,         E + 104},         // F1
    {E + 60,         E + 85,         E + 95,         E + 105},         // F2
    {E + 61,         E + 86,         E + 96,         E + 106},         // F3
    {E + 62,         E + 87,         E + 97,         E + 107},         // F4
    {E + 63,         E + 88,         E + 98,         E + 108},         // F5
    {E + 64,         E + 89,         E + 99,         E + 109},         // F6
    {E + 65,         E + 90,         E + 100,        E + 110},         // F7
    {E + 66,         E + 91,         E + 101,        E + 111},         // F8
    {E + 67,         E + 92,         E + 102,        E + 112},         // F9
    {E + k::F10,     E + 93,         E + 103,        E + 113},         // F10
    {E + k::F11,     E + 135,        E + 137,        E + 139},         // F11
    {E + k::F12,     E + 136,        E + 138,        E + 140},         // F12
    {E + k::BACKTAB, E + k::BACKTAB, E + k::BACKTAB, E + k::BACKTAB},  // BACKTAB
    {k::ENTER,       k::ENTER,       k::ENTER,       0},               // ENTER
    {k::TAB,         E + k::BACKTAB, k::TAB,         0},               // TAB
    {k::BACKSPACE,   k::BACKSPACE,   k::BACKSPACE,   0},               // BACKSPACE
    {k::ESC,         k::ESC,         k::ESC,         k::ESC},          // ESCAPE
};
// clang-format on

// The PC code of a key pressed with the modifiers of a column.
constexpr int key_code(Key key, Column column) { return KEY_CODES[key][column]; }

}  // namespace pc_keyboard
