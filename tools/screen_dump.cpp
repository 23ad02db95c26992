#include "tools/screen_dump.h"

void clear_cells(unsigned char* cells) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    cells[2 * i] = CLEARED_CHAR;
    cells[2 * i + 1] = CLEARED_ATTR;
  }
}
