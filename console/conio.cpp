/*
 * Emulates a text screen: each cell is a character byte and an attribute byte in video memory,
 * while cursor, colour and bell count sit in one shared state. The string and formatted output
 * functions feed putch, which advances the cursor and scrolls past the bottom row. Writes only
 * report the changed cells; getch brings the display up to date before it waits for a key.
 */
#include "console/conio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/device.h"
#include "console/video.h"

int directvideo = 0;
ConsoleState console;

namespace {

constexpr unsigned char BLANK = ' ';
constexpr int LIGHT_GREY_ON_BLACK = 0x07;

// The second code of an extended key, handed out by the next getch.
int pending_second_code = -1;

// Two bytes a cell, row by row: with 80 columns, column 3 of row 2 lies at offset 2 * (80 + 2) =
// 164.
unsigned char* cell(int x, int y) { return screenaddr + 2 * ((y - 1) * SCREEN_COLS + (x - 1)); }

void blank_cells(unsigned char* first, int count, int attr) {
  for (int i = 0; i < count; ++i) {
    first[2 * i] = BLANK;
    first[2 * i + 1] = static_cast<unsigned char>(attr);
  }
  video_written(first, 2 * count);
}

// The window is the whole screen: move everything up a row and blank the
// bottom one in the current attribute.
void scroll_up() {
  std::memmove(screenaddr, screenaddr + 2 * SCREEN_COLS, 2 * SCREEN_COLS * (SCREEN_ROWS - 1));
  // Every row has moved, so the whole screen is marked, not just the blanked row.
  damage_all(&screen_damage);
  blank_cells(cell(1, SCREEN_ROWS), SCREEN_COLS, console.attr);
}

void line_feed() {
  if (console.y < SCREEN_ROWS) {
    ++console.y;
  } else {
    scroll_up();
  }
}

// Formats into a fixed buffer: the program's texts are short, and a longer
// one is cut rather than written past the end.
char format_buffer[1024];

}  // namespace

void console_reset() {
  blank_cells(screenaddr, SCREEN_CELLS, LIGHT_GREY_ON_BLACK);
  console.x = 1;
  console.y = 1;
  console.attr = LIGHT_GREY_ON_BLACK;
  console.cursor_shape = NORMALCURSOR;
  console.bells = 0;
  pending_second_code = -1;
}

void clrscr() {
  blank_cells(screenaddr, SCREEN_CELLS, console.attr);
  console.x = 1;
  console.y = 1;
}

void gotoxy(int x, int y) {
  // cell() checks no bounds, so a position off the screen is ignored whole.
  if (x < 1 || x > SCREEN_COLS || y < 1 || y > SCREEN_ROWS) return;
  console.x = x;
  console.y = y;
}

int wherex() { return console.x; }
int wherey() { return console.y; }

void textattr(int attr) { console.attr = attr & 0xFF; }

// Keeps the background (bits 4-6) and replaces the rest: 0x1F with colour 4 gives 0x14.
void textcolor(int color) { console.attr = (console.attr & 0x70) | (color & 0x8F); }

int putch(int c) {
  const unsigned char ch = static_cast<unsigned char>(c);
  switch (ch) {
    case '\r':
      console.x = 1;
      break;
    case '\n':
      line_feed();
      break;
    case '\b':
      if (console.x > 1) --console.x;
      break;
    case '\a':
      ++console.bells;
      break;
    default: {
      unsigned char* p = cell(console.x, console.y);
      p[0] = ch;
      p[1] = static_cast<unsigned char>(console.attr);
      video_written(p, 2);
      // Wraps as soon as the last column is filled, so a character in the bottom right cell
      // scrolls the screen.
      if (++console.x > SCREEN_COLS) {
        console.x = 1;
        line_feed();
      }
    }
  }
  return ch;
}

int cputs(const char* s) {
  int last = 0;
  for (; *s; ++s) last = putch(static_cast<unsigned char>(*s));
  return last;
}

int cprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // n is the length of the uncut text, even when the buffer holds less.
  int n = std::vsnprintf(format_buffer, sizeof format_buffer, fmt, args);
  va_end(args);
  cputs(format_buffer);
  return n;
}

void _setcursortype(int shape) {
  if (shape >= NOCURSOR && shape <= NORMALCURSOR) console.cursor_shape = shape;
}

int getch() {
  if (pending_second_code >= 0) {
    const int code = pending_second_code;
    pending_second_code = -1;
    return code;
  }
  device_present();
  const int key = device_read_key();
  if (key >= EXTENDED_KEY) {
    // Extended key 72 returns 0 now and 72 from the next call.
    pending_second_code = key - EXTENDED_KEY;
    return 0;
  }
  return key;
}

namespace dos {

int printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(format_buffer, sizeof format_buffer, fmt, args);
  va_end(args);
  for (const char* s = format_buffer; *s; ++s) {
    // A line feed alone keeps the column, as it does in cprintf.
    if (*s == '\n') putch('\r');
    putch(static_cast<unsigned char>(*s));
  }
  return n;
}

}  // namespace dos
