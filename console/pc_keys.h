// The PC keyboard's key codes, as getch hands them out. A plain key is one
// code 1-255; an extended key is 0 and then its second code.
#pragma once

namespace pc_key {

// Plain codes.
constexpr int CTRL_C = 3;
constexpr int BACKSPACE = 8;
constexpr int TAB = 9;
constexpr int ENTER = 13;
constexpr int CTRL_X = 24;
constexpr int ESC = 27;
constexpr int FIRST_PRINTABLE = 32;

// Second codes of the extended keys, unmodified.
constexpr int CTRL_AT = 3;  // Ctrl-@, the NUL byte
constexpr int BACKTAB = 15;
constexpr int F1 = 59;
constexpr int F10 = 68;
constexpr int HOME = 71;
constexpr int UP = 72;
constexpr int PGUP = 73;
constexpr int LEFT = 75;
constexpr int CENTRE = 76;  // keypad 5
constexpr int RIGHT = 77;
constexpr int END = 79;
constexpr int DOWN = 80;
constexpr int PGDN = 81;
constexpr int INS = 82;
constexpr int DEL = 83;
constexpr int F11 = 133;
constexpr int F12 = 134;

}  // namespace pc_key

// The device hands over an extended key as one number: EXTENDED_KEY plus
// its second code.
constexpr int EXTENDED_KEY = 0x100;

constexpr int extended(int second_code) { return EXTENDED_KEY + second_code; }
