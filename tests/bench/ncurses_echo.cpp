// The paste benchmark's yardstick: an ncurses program that echoes typed
// keys into a 31-cell field, as the ballot's first field does, one
// refresh per key; Ctrl-X empties it, as the ballot's does. Enter moves
// to the next row and waits for a key to end.
#include <curses.h>

int main() {
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  constexpr int ROW = 6, COL = 6, WIDTH = 31;
  start_color();
  init_pair(1, COLOR_BLACK, COLOR_BLACK);
  attrset(COLOR_PAIR(1) | A_BOLD);  // dark grey, as the ballot's fields
  mvaddstr(ROW, COL - 1, "[");
  mvaddstr(ROW, COL + WIDTH, "]");
  move(ROW, COL);
  refresh();
  int pos = 0;
  for (;;) {
    const int ch = getch();
    if (ch == '\r') break;
    if (ch == 0x18) {
      for (pos = 0; pos < WIDTH; ++pos) mvaddch(ROW, COL + pos, ' ');
      pos = 0;
      move(ROW, COL);
    } else if (pos < WIDTH && ch >= ' ' && ch < 256) {
      mvaddch(ROW, COL + pos, static_cast<chtype>(ch));
      ++pos;
    }
    refresh();
  }
  move(ROW + 1, COL);
  refresh();
  getch();
  endwin();
  return 0;
}
