#include "console/render.h"

#include <cstdio>
#include <cstring>

#include "console/conio.h"
#include "console/cp437.h"

const unsigned long CGA_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

namespace {

// Glyphs that a code page 437 terminal would take as control codes are
// sent as the nearest printable look-alike.
constexpr unsigned char STAND_INS[32] = {
    ' ', 'o', 'O', '*', '*', '*', '*', 0xF9, 0xDB, 'o', 0xDB, 'o', 'o', 'd', 'd', '*',
    '>', '<', '|', '!', 'P', 'S', 0xDC, '|', '^', 'v', '>', '<', 0xC0, '-', '^', 'v',
};

struct Out {
  char* p;
};

void put(Out* o, const char* s) {
  const std::size_t n = std::strlen(s);
  std::memcpy(o->p, s, n);
  o->p += n;
}

void put_char(Out* o, char c) { *o->p++ = c; }

void put_num(Out* o, int n) { o->p += std::snprintf(o->p, 12, "%d", n); }

bool is_blank(unsigned char ch) { return ch == 0x00 || ch == ' '; }

// Two cells look the same when they hold the same glyph in the same colours,
// or are both blank on the same background: a blank shows no foreground.
bool looks_same(const unsigned char* a, const unsigned char* b) {
  if (a[0] == b[0] && a[1] == b[1]) return true;
  return is_blank(a[0]) && is_blank(b[0]) && (a[1] & 0x70) == (b[1] & 0x70);
}

void put_rgb(Out* o, const char* lead, unsigned long rgb) {
  put(o, lead);
  put_num(o, static_cast<int>((rgb >> 16) & 0xFF));
  put_char(o, ';');
  put_num(o, static_cast<int>((rgb >> 8) & 0xFF));
  put_char(o, ';');
  put_num(o, static_cast<int>(rgb & 0xFF));
}

void set_pen(Out* o, TermView* v, int attr, const RenderMode* m) {
  if (v->pen == attr) return;
  // ANSI.SYS turns bright and blink on but not off one at a time: turning
  // either off starts again from 0.
  const bool turns_off = v->pen >= 0 && (v->pen & ~attr & 0x88) != 0;
  const bool reset = v->pen < 0 || (m->ansi_sys && turns_off);
  const int old = reset ? 0 : v->pen;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  bool first = true;
  auto sep = [&]() {
    if (!first) put_char(o, ';');
    first = false;
  };
  put(o, "\x1b[");
  if (reset) {
    put_char(o, '0');
    first = false;
  }
  if (reset || (old & 0x0F) != fg) {
    if (m->truecolor) {
      sep();
      put_rgb(o, "38;2;", CGA_RGB[fg]);
    } else if (m->bold_is_bright) {
      const bool bright = fg & 0x08;
      const bool was_bright = !reset && (old & 0x08);
      if (bright != was_bright) {
        sep();
        put(o, bright ? "1" : "22");
      }
      sep();
      put_num(o, 30 + PC_TO_ANSI[fg & 7]);
    } else {
      sep();
      put_num(o, ((fg & 0x08) ? 90 : 30) + PC_TO_ANSI[fg & 7]);
    }
  }
  if (reset || (old & 0x70) != (attr & 0x70)) {
    sep();
    if (m->truecolor) {
      put_rgb(o, "48;2;", CGA_RGB[bg]);
    } else {
      put_num(o, 40 + PC_TO_ANSI[bg]);
    }
  }
  if (reset ? (attr & 0x80) != 0 : ((old ^ attr) & 0x80) != 0) {
    sep();
    put(o, (attr & 0x80) ? "5" : "25");
  }
  put_char(o, 'm');
  v->pen = attr;
}

// Moves the terminal's cursor by the shortest of the usual sequences.
void move_to(Out* o, TermView* v, int row, int col) {
  if (v->row == row && v->col == col) return;
  if (v->row == row && v->col >= 0) {
    const int d = col - v->col;
    if (col == 0) {
      put_char(o, '\r');
    } else {
      put(o, "\x1b[");
      if (d != 1 && d != -1) put_num(o, d > 0 ? d : -d);
      put_char(o, d > 0 ? 'C' : 'D');
    }
  } else {
    put(o, "\x1b[");
    if (row != 0 || col != 0) put_num(o, row + 1);
    if (col != 0) {
      put_char(o, ';');
      put_num(o, col + 1);
    }
    put_char(o, 'H');
  }
  v->row = row;
  v->col = col;
}

void put_glyph(Out* o, unsigned char ch, const RenderMode* m) {
  if (m->cp437) {
    put_char(o, static_cast<char>(cp437_stand_in(ch)));
    return;
  }
  if (ch == 0x00) {
    put_char(o, ' ');
    return;
  }
  o->p += utf8_encode(cp437_to_unicode(ch), o->p);
}

// Writes one cell at the terminal's cursor and records it as shown.
void paint_cell(Out* o, TermView* v, int index, const unsigned char* cell, const RenderMode* m) {
  // A blank shows only its background: keep the pen's foreground for it.
  const int attr = (is_blank(cell[0]) && v->pen >= 0) ? ((v->pen & 0x8F) | (cell[1] & 0x70)) : cell[1];
  set_pen(o, v, attr, m);
  put_glyph(o, cell[0], m);
  v->cells[2 * index] = cell[0];
  v->cells[2 * index + 1] = cell[1];
  // With autowrap off the cursor sticks in the last column; where exactly
  // differs between terminals, so forget it.
  v->col = (v->col + 1 < SCREEN_COLS) ? v->col + 1 : -1;
  if (v->col < 0) v->row = -1;
}

// Blanks the terminal in black, so that a page change need only paint what
// is not blank. Worth it when most of the screen changes.
void clear_terminal(Out* o, TermView* v, const RenderMode* m) {
  set_pen(o, v, 0x07, m);
  put(o, "\x1b[H\x1b[2J");
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    v->cells[2 * i] = ' ';
    v->cells[2 * i + 1] = 0x07;
  }
  v->row = 0;
  v->col = 0;
  v->known = true;
}

bool worth_clearing(const TermView* v, const unsigned char* cells) {
  if (!v->known) return true;
  int changed = 0;
  int painted = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const unsigned char* c = cells + 2 * i;
    if (!looks_same(v->cells + 2 * i, c)) ++changed;
    if (!(is_blank(c[0]) && (c[1] & 0x70) == 0)) ++painted;
  }
  return changed > painted + 40;
}

// Unchanged cells this close behind the cursor are cheaper to write again
// than to move over.
constexpr int REWRITE_GAP = 3;

bool gap_rewritable(const TermView* v, const unsigned char* cells, int row, int col) {
  if (v->row != row || v->col < 0 || v->col >= col || col - v->col > REWRITE_GAP) return false;
  for (int c = v->col; c < col; ++c) {
    const unsigned char* cell = cells + 2 * (row * SCREEN_COLS + c);
    if (cell[1] != v->pen || cell[0] < 0x20 || cell[0] >= 0x7F) return false;
  }
  return true;
}

void set_shape(Out* o, TermView* v, int shape, const RenderMode* m) {
  if (v->shape == shape) return;
  if (m->ansi_sys) {
    // ANSI.SYS's cursor is always shown, in one shape.
  } else if (shape == NOCURSOR) {
    put(o, "\x1b[?25l");
  } else {
    if (v->shape == NOCURSOR || v->shape < 0) put(o, "\x1b[?25h");
    if (m->linux_cursor) {
      put(o, shape == SOLIDCURSOR ? "\x1b[?6c" : "\x1b[?2c");
    } else {
      // The PC's hardware cursor blinks.
      put(o, shape == SOLIDCURSOR ? "\x1b[1 q" : "\x1b[3 q");
    }
  }
  v->shape = shape;
}

}  // namespace

unsigned char cp437_stand_in(unsigned char ch) {
  if (ch < 0x20) return STAND_INS[ch];
  if (ch == 0x7F) return '^';
  return ch;
}

std::size_t render_update(TermView* v, const ScreenState* next, const RenderMode* m, char* out) {
  Out o{out};
  const unsigned char* cells = next->cells;
  if (worth_clearing(v, cells)) clear_terminal(&o, v, m);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const int index = row * SCREEN_COLS + col;
      if (looks_same(v->cells + 2 * index, cells + 2 * index)) continue;
      if (m->ansi_sys && index == SCREEN_CELLS - 1) {
        // A caller's terminal may wrap at once and scroll the whole screen
        // when the bottom-right cell is written: it is left as it is.
        std::memcpy(v->cells + 2 * index, cells + 2 * index, 2);
        continue;
      }
      if (gap_rewritable(v, cells, row, col)) {
        for (int c = v->col; c < col; ++c) paint_cell(&o, v, row * SCREEN_COLS + c, cells + 2 * (row * SCREEN_COLS + c), m);
      } else {
        move_to(&o, v, row, col);
      }
      paint_cell(&o, v, index, cells + 2 * index, m);
    }
  }
  for (int i = 0; i < next->bells && i < 3; ++i) put_char(&o, '\a');
  if (next->shape != NOCURSOR) move_to(&o, v, next->y - 1, next->x - 1);
  set_shape(&o, v, next->shape, m);
  return static_cast<std::size_t>(o.p - out);
}

std::size_t render_too_small(TermView* v, int cols, int rows, const RenderMode* m, char* out) {
  Out o{out};
  put(&o, m->ansi_sys ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
  o.p += std::snprintf(o.p, 200,
                       "Terminal too small.\r\nThe ballot needs %d x %d;\r\nthis one is %d x %d.\r\n"
                       "Enlarge it to go on,\r\nor press Esc to quit.",
                       SCREEN_COLS, SCREEN_ROWS, cols, rows);
  v->known = false;
  v->pen = -1;
  v->row = -1;
  v->col = -1;
  v->shape = NOCURSOR;
  return static_cast<std::size_t>(o.p - out);
}

std::size_t render_restore(TermView* v, const ScreenState* last, const RenderMode* m, char* out) {
  Out o{out};
  if (v->known) move_to(&o, v, last->y - 1, last->x - 1);
  put(&o, "\x1b[0m");
  if (!m->ansi_sys) {
    put(&o, m->linux_cursor ? "\x1b[?0c" : "\x1b[0 q");
    put(&o, "\x1b[?25h");
  }
  v->pen = -1;
  v->shape = -1;
  return static_cast<std::size_t>(o.p - out);
}
