// The text-mode console: cursor, attribute and character output over the
// emulated screen, and the keyboard.
//
// Positions are 1-based (column 1-80, row 1-25); the window is the whole
// screen. Everything here is pure: the screen lives in emulated video
// memory, keys come from the device behind console/device.h.
#pragma once

#include <cstdint>

#include "console/printf_format.h"

// Console output goes straight into video memory when set. Output lands in
// the same cells either way, so the switch only records the program's wish.
extern int directvideo;

void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
void textattr(int attr);
void textcolor(int color);
int putch(int c);
int cputs(const char* s);
int cprintf(const char* fmt, ...) PRINTF_FORMAT(1, 2);

// Cursor shapes.
constexpr int NOCURSOR = 0;
constexpr int SOLIDCURSOR = 1;
constexpr int NORMALCURSOR = 2;
void _setcursortype(int shape);

// Waits for one key, with no echo. Returns 1-255 for a plain key; for an
// extended key it returns 0 and the next call returns the second code.
// Before it waits, the terminal is brought up to date.
int getch();

namespace dos {
// Standard output of the DOS program: the same screen at the same cursor,
// with "\n" written as carriage return and line feed.
int printf(const char* fmt, ...) PRINTF_FORMAT(1, 2);
}  // namespace dos

// The console's state, for the terminal device and for tests.
struct ConsoleState {
  int x, y;          // cursor, 1-based
  int attr;          // current text attribute
  int cursor_shape;  // NOCURSOR, SOLIDCURSOR or NORMALCURSOR
  int bells;         // bells rung and not yet sounded by the device
};
extern ConsoleState console;

// Back to the state of a freshly started PC: a blank screen in light grey
// on black, the cursor at the top left, a normal cursor, no pending key.
void console_reset();
