// PC key codes as the console hands them out: plain codes, and extended
// keys as EXTENDED_KEY + their second code.
#pragma once

#include "console/device.h"

namespace pc_key {
constexpr int BACKSPACE = 8;
constexpr int TAB = 9;
constexpr int ENTER = 13;
constexpr int CTRL_X = 24;
constexpr int ESC = 27;
constexpr int F1 = EXTENDED_KEY + 59;
constexpr int HOME = EXTENDED_KEY + 71;
constexpr int UP = EXTENDED_KEY + 72;
constexpr int PGUP = EXTENDED_KEY + 73;
constexpr int LEFT = EXTENDED_KEY + 75;
constexpr int RIGHT = EXTENDED_KEY + 77;
constexpr int END = EXTENDED_KEY + 79;
constexpr int DOWN = EXTENDED_KEY + 80;
constexpr int PGDN = EXTENDED_KEY + 81;
constexpr int INS = EXTENDED_KEY + 82;
constexpr int DEL = EXTENDED_KEY + 83;
}  // namespace pc_key
