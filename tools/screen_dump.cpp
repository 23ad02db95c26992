/*
 * Clears the cells, then lays each row's painted columns over them, character byte first and
 * attribute byte second.
 */
#include "tools/screen_dump.h"

void paint_page_cells(const PageSource& page, unsigned char* cells) {
  clear_cells(cells);
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < page.painted[row]; ++col) {
      cells[2 * (row * SCREEN_COLS + col)] = page.ch[row][col];
      cells[2 * (row * SCREEN_COLS + col) + 1] = page.attr[row][col];
    }
}
