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
    ' ', 'o', 'O', '*', '*', '*', '*',  0xF9, 0xDB, 'o', 0xDB, 'o', 'o',  'd', 'd', '*',
    '>', '<', '|', '!', 'P', 'S', 0xDC, '|',  '^',  'v', '>',  '<', 0xC0, '-', '^', 'v',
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

// Whether a cleared terminal would have to paint the cell again.
bool needs_paint_after_clear(const unsigned char* cell) {
  return !(is_blank(cell[0]) && (cell[1] & 0x70) == 0);
}

void put_rgb(Out* o, const char* lead, unsigned long rgb) {
  put(o, lead);
  put_num(o, static_cast<int>((rgb >> 16) & 0xFF));
  put_char(o, ';');
  put_num(o, static_cast<int>((rgb >> 8) & 0xFF));
  put_char(o, ';');
  put_num(o, static_cast<int>(rgb & 0xFF));
}

// ---- Monochrome ----
//
// A monochrome display shows an attribute as intensity, underline, reverse
// and blink. The renderer works on these shown attributes, kept in the
// attribute's own bits: bits 4-6 set for reverse (so a reverse blank still
// differs from a plain one), foreground 1 for underline, bit 3 intense,
// bit 7 blink.
constexpr int MONO_PLAIN = 0x07;
constexpr int MONO_UNDERLINE = 0x01;
constexpr int MONO_REVERSE = 0x70;
constexpr int MONO_INTENSE = 0x08;

unsigned char mono_attr(unsigned char attr) {
  const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
  int shown = MONO_PLAIN;
  if (fg == 0 && bg == 7) {
    shown = MONO_REVERSE;
  } else if (fg == 1 && bg == 0) {
    shown = MONO_UNDERLINE;
  }
  // Dark grey (intense black) stays plain, so prompts and fields in it
  // stay readable; the rest of the intense colours are intense.
  if ((attr & 0x08) && fg != 0) shown |= MONO_INTENSE;
  return static_cast<unsigned char>(shown | (attr & 0x80));
}

// The monochrome picture of the screen, brought up to date row span by row
// span as the screen changes.
unsigned char mono_cells[SCREEN_BYTES];

void mono_copy(const unsigned char* cells, int from, int to) {
  for (int i = from; i < to; ++i) {
    const unsigned char ch = cells[2 * i], attr = cells[2 * i + 1];
    // Black on black shows nothing, as on the colour screen.
    const bool hidden = (attr & 0x7F) == 0;
    mono_cells[2 * i] = hidden ? ' ' : ch;
    mono_cells[2 * i + 1] = hidden ? MONO_PLAIN : mono_attr(attr);
  }
}

void set_mono_pen(Out* o, TermView* v, int attr) {
  const bool reverse = (attr & 0x70) != 0;
  put(o, "\x1b[0");
  if (attr & MONO_INTENSE) put(o, ";1");
  if (!reverse && (attr & 0x07) == MONO_UNDERLINE) put(o, ";4");
  if (attr & 0x80) put(o, ";5");
  if (reverse) put(o, ";7");
  put_char(o, 'm');
  v->pen = attr;
}

// The SGR sequence that takes the pen from `old` (-1: unknown, or from
// scratch) to attr.
void pen_change(Out* o, int old_pen, int attr, const RenderMode* m) {
  const bool reset = old_pen < 0;
  const int old = reset ? 0 : old_pen;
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
      // Bold alone makes a colour bright: the colour only where it differs.
      if (reset || (old & 0x07) != (fg & 0x07)) {
        sep();
        put_num(o, 30 + PC_TO_ANSI[fg & 7]);
      }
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
}

void set_pen(Out* o, TermView* v, int attr, const RenderMode* m) {
  if (v->pen == attr) return;
  if (m->monochrome) {
    set_mono_pen(o, v, attr);
    return;
  }
  // A change of the parts that differ, or a reset and the whole pen,
  // whichever is shorter. ANSI.SYS turns bright and blink on but not off
  // one at a time: turning either off starts again from 0.
  const bool turns_off = v->pen >= 0 && (v->pen & ~attr & 0x88) != 0;
  char* start = o->p;
  pen_change(o, m->ansi_sys && turns_off ? -1 : v->pen, attr, m);
  if (v->pen >= 0) {
    char reset[64];
    Out r{reset};
    pen_change(&r, -1, attr, m);
    if (r.p - reset < o->p - start) {
      std::memcpy(start, reset, static_cast<std::size_t>(r.p - reset));
      o->p = start + (r.p - reset);
    }
  }
  v->pen = attr;
}

// The pen a cell is written in: a blank shows only its background, so it
// keeps the pen's foreground and blink.
int pen_for(const TermView* v, const unsigned char* cell) {
  return (is_blank(cell[0]) && v->pen >= 0) ? ((v->pen & 0x8F) | (cell[1] & 0x70)) : cell[1];
}

// ---- Cursor moves ----

// A relative move of d (not 0) cells: CSI n and the final byte for the
// direction, the count left out for one.
void put_relative(Out* o, int d, char forward, char back) {
  put(o, "\x1b[");
  if (d != 1 && d != -1) put_num(o, d > 0 ? d : -d);
  put_char(o, d > 0 ? forward : back);
}

// ---- Line drawing ----
//
// The DEC special graphics set shows these code page 437 glyphs for the
// bytes 0x5F-0x7E. Only the lines,
// the shade and the dot: the terminals' tables agree on those (libvterm
// draws the set's less-than and greater-than slanted, for one).
constexpr char GRAPHICS_ON[] = "\x1b(0";
constexpr int GRAPHICS_SWITCH_BYTES = 6;  // on, and off again

struct LineDrawing {
  unsigned char cp437, dec;
};
constexpr LineDrawing LINE_DRAWING[] = {
    {0xB1, 'a'}, {0xD9, 'j'}, {0xBF, 'k'}, {0xDA, 'l'}, {0xC0, 'm'}, {0xC5, 'n'}, {0xC4, 'q'},
    {0xC3, 't'}, {0xB4, 'u'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xB3, 'x'}, {0xFA, '~'},
};

// The special graphics byte of each glyph, 0 for none.
constexpr struct GraphicsTable {
  unsigned char byte[256]{};
  constexpr GraphicsTable() {
    for (const LineDrawing& d : LINE_DRAWING) byte[d.cp437] = d.dec;
  }
} GRAPHICS;

unsigned char graphics_byte(unsigned char ch, const RenderMode* m) {
  return (m->line_drawing && !m->cp437) ? GRAPHICS.byte[ch] : 0;
}

// Shown alike in either set: blanks. The set proper changes only
// 0x5F-0x7E, but tmux (as ncurses' tables) also draws + , - . 0 as arrows
// and a block.
bool same_in_graphics(unsigned char ch) { return is_blank(ch); }

// The byte a glyph is sent as, where it is one byte: what a terminal that
// repeats only ASCII looks at.
unsigned char byte_sent(const TermView* v, unsigned char ch, const RenderMode* m) {
  if (m->cp437) return cp437_stand_in(ch);
  if (v->graphics && graphics_byte(ch, m)) return graphics_byte(ch, m);
  return ch == 0x00 ? ' ' : ch;
}

void put_glyph(Out* o, TermView* v, unsigned char ch, const RenderMode* m) {
  if (m->cp437) {
    put_char(o, static_cast<char>(cp437_stand_in(ch)));
    return;
  }
  if (v->graphics) {
    if (const unsigned char g = graphics_byte(ch, m)) {
      put_char(o, static_cast<char>(g));
      return;
    }
    if (!same_in_graphics(ch)) {
      put(o, LINE_DRAWING_OFF);
      v->graphics = false;
    }
  }
  if (ch == 0x00) {
    put_char(o, ' ');
    return;
  }
  o->p += utf8_encode(cp437_to_unicode(ch), o->p);
}

int utf8_bytes(unsigned char ch, const RenderMode* m) {
  if (m->cp437 || ch < 0x80) return 1;
  char buf[4];
  return static_cast<int>(utf8_encode(cp437_to_unicode(ch), buf));
}

// What a glyph costs in the set in use (a switch back counted in).
int glyph_bytes(unsigned char ch, bool graphics, const RenderMode* m) {
  if (graphics && (graphics_byte(ch, m) || same_in_graphics(ch))) return 1;
  return (graphics ? 3 : 0) + utf8_bytes(ch, m);
}

// CSI n and the final byte, the count left out for 1.
void put_absolute(Out* o, int n, char final) {
  put(o, "\x1b[");
  if (n != 1) put_num(o, n);
  put_char(o, final);
}

// How the cursor gets to a cell: a sequence, then perhaps the cells from
// `rewrite_from` up to the cell written again (-1: none).
struct Route {
  char seq[32];
  int seq_len;
  int rewrite_from;
  int bytes;  // the sequence and the cells written again
};

// Whether the cells of `row` from `from` up to `col`, all shown or to be
// shown as they are, can be written again in `pen`: glyphs in the pen, or
// blanks on its background. Returns what that costs, or -1 where one does
// not fit or the cost passes `most`.
int gap_rewrite_bytes(const unsigned char* cells, int pen, bool graphics, int row, int from,
                      int col, int most, const RenderMode* m) {
  if (pen < 0 || from < 0 || from >= col) return -1;
  int bytes = 0;
  for (int c = from; c < col; ++c) {
    const unsigned char* cell = cells + 2 * (row * SCREEN_COLS + c);
    const bool blank_fits = is_blank(cell[0]) && (cell[1] & 0x70) == (pen & 0x70);
    if (!blank_fits && cell[1] != pen) return -1;
    bytes += glyph_bytes(cell[0], graphics, m);
    if (bytes > most) return -1;
  }
  return bytes;
}

// The fewest bytes that bring the cursor from (at_row, at_col) (-1:
// unknown) to (row, col), the pen being `pen`; with `cells`, writing the
// cells between again counts as a way. Every terminal gets a jump, up or
// down (a line feed for one row down: the cursor is never in the last row
// then, so it can't scroll) and then along (a carriage return to column
// 0, and on by CSI n C), or the cells before it on its row written again,
// after either. With axis moves the row and the column may also be set
// alone (CSI n d, CSI n G).
Route plan_route(int at_row, int at_col, int pen, bool graphics, const unsigned char* cells,
                 int row, int col, const RenderMode* m) {
  Route best{};
  best.rewrite_from = -1;
  if (at_row == row && at_col == col) return best;
  Out j{best.seq};
  put(&j, "\x1b[");
  if (row != 0 || col != 0) put_num(&j, row + 1);
  if (col != 0) {
    put_char(&j, ';');
    put_num(&j, col + 1);
  }
  put_char(&j, 'H');
  best.seq_len = best.bytes = static_cast<int>(j.p - best.seq);
  if (at_row < 0 || (at_col < 0 && !m->axis_moves)) return best;

  // Ties go to the later way: relative moves over a jump, writing again
  // over a move.
  auto consider = [&](const char* seq, int len, int rewrite_from, int bytes) {
    if (bytes > best.bytes) return;
    std::memcpy(best.seq, seq, static_cast<std::size_t>(len));
    best.seq_len = len;
    best.rewrite_from = rewrite_from;
    best.bytes = bytes;
  };
  // To the row, the column left as it is.
  char way[32];
  Out v{way};
  const int dy = row - at_row;
  // A caller's terminal may take a line feed as a new line, back to
  // column 1: the door moves down by the sequence alone.
  if (dy == 1 && !m->ansi_sys) {
    put_char(&v, '\n');
  } else if (dy != 0) {
    put_relative(&v, dy, 'B', 'A');
    if (m->axis_moves) {
      char vpa[16];
      Out a{vpa};
      put_absolute(&a, row + 1, 'd');
      const auto len = static_cast<std::size_t>(a.p - vpa);
      if (a.p - vpa < v.p - way) {
        std::memcpy(way, vpa, len);
        v.p = way + len;
      }
    }
  }
  const auto down = static_cast<int>(v.p - way);
  // Then along it.
  auto along = [&](auto put_along) {
    Out h{way + down};
    put_along(&h);
    const auto len = static_cast<int>(h.p - way);
    consider(way, len, -1, len);
  };
  if (at_col == col) {
    along([](Out*) {});
  } else if (col == 0) {
    along([](Out* h) { put_char(h, '\r'); });
  } else if (at_col >= 0) {
    along([&](Out* h) { put_relative(h, col - at_col, 'C', 'D'); });
  }
  if (m->axis_moves && col != 0) along([&](Out* h) { put_absolute(h, col + 1, 'G'); });
  if (col != 0) {
    along([&](Out* h) {
      put_char(h, '\r');
      put_relative(h, col, 'C', 'D');
    });
  }
  if (cells == nullptr) return best;
  // Or the cells before it written again, from where the cursor stands (a
  // move up or down keeps the column) or from column 0.
  const int gap = gap_rewrite_bytes(cells, pen, graphics, row, at_col, col, best.bytes - down, m);
  if (gap >= 0) consider(way, down, at_col, down + gap);
  way[down] = '\r';
  const int gap0 = gap_rewrite_bytes(cells, pen, graphics, row, 0, col, best.bytes - down - 1, m);
  if (gap0 >= 0) consider(way, down + 1, 0, down + 1 + gap0);
  return best;
}

// Records a cell as shown.
void view_set(TermView* v, int index, const unsigned char* cell) {
  unsigned char* shown = v->cells + 2 * index;
  const int row = index / SCREEN_COLS;
  v->painted[row] = static_cast<short>(v->painted[row] - needs_paint_after_clear(shown) +
                                       needs_paint_after_clear(cell));
  shown[0] = cell[0];
  shown[1] = cell[1];
}

// The cursor moved on by n cells from where it was. With autowrap off it
// sticks in the last column; where exactly differs between terminals, so
// forget the column there, and the row too unless the terminal is known.
void cursor_advanced(TermView* v, int n, const RenderMode* m) {
  v->col = (v->col + n < SCREEN_COLS) ? v->col + n : -1;
  if (v->col < 0 && !m->axis_moves) v->row = -1;
}

// Writes one cell at the terminal's cursor and records it as shown.
void paint_cell(Out* o, TermView* v, int index, const unsigned char* cell, const RenderMode* m) {
  set_pen(o, v, pen_for(v, cell), m);
  put_glyph(o, v, cell[0], m);
  view_set(v, index, cell);
  cursor_advanced(v, 1, m);
}

// Blanks the terminal in black, so that a page change need only paint what
// is not blank.
// Only the background shows on a blank, so the pen keeps its foreground
// and blink (on a monochrome display an underline would show: plain).
void clear_terminal(Out* o, TermView* v, const RenderMode* m) {
  const int pen = (v->pen >= 0 && !m->monochrome) ? (v->pen & 0x8F) : 0x07;
  set_pen(o, v, pen, m);
  // ANSI.SYS homes the cursor as it clears, but callers' terminals differ
  // there: the next move is a jump.
  put(o, m->ansi_sys ? "\x1b[2J" : "\x1b[H\x1b[2J");
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    v->cells[2 * i] = ' ';
    v->cells[2 * i + 1] = static_cast<unsigned char>(pen);
  }
  for (short& n : v->painted) n = 0;
  v->row = m->ansi_sys ? -1 : 0;
  v->col = m->ansi_sys ? -1 : 0;
  v->known = true;
}
constexpr int CLEAR_BYTES = 7;  // ESC [ H ESC [ 2 J

// Brings the cursor to (row, col) the cheapest way: a move, or writing the
// cells on the way again (with `cells`).
void reach(Out* o, TermView* v, const unsigned char* cells, int row, int col, const RenderMode* m) {
  const Route r = plan_route(v->row, v->col, v->pen, v->graphics, cells, row, col, m);
  std::memcpy(o->p, r.seq, static_cast<std::size_t>(r.seq_len));
  o->p += r.seq_len;
  v->row = row;
  if (r.rewrite_from >= 0) {
    v->col = r.rewrite_from;
    for (int c = r.rewrite_from; c < col; ++c)
      paint_cell(o, v, row * SCREEN_COLS + c, cells + 2 * (row * SCREEN_COLS + c), m);
  }
  v->col = col;
}

// Whether the terminal repeats this glyph: some repeat only ASCII.
bool repeatable(const TermView* v, unsigned char ch, const RenderMode* m) {
  if (!m->repeat) return false;
  if (!m->repeat_ascii_only) return true;
  const unsigned char sent = byte_sent(v, ch, m);
  return sent >= 0x20 && sent < 0x7F;
}

// Whether the line-drawing set pays from (row, col) on: the glyphs the row
// has still to show, up to the first that needs the set left, save more
// than the switch there and back costs.
bool graphics_pay(const TermView* v, const unsigned char* cells, int row, int col,
                  const RenderMode* m) {
  int saved = 0;
  for (int c = col; c < SCREEN_COLS && saved <= GRAPHICS_SWITCH_BYTES; ++c) {
    const int index = row * SCREEN_COLS + c;
    const unsigned char ch = cells[2 * index];
    if (!graphics_byte(ch, m) && !same_in_graphics(ch)) break;
    if (graphics_byte(ch, m) && !looks_same(v->cells + 2 * index, cells + 2 * index))
      saved += utf8_bytes(ch, m) - 1;
  }
  return saved > GRAPHICS_SWITCH_BYTES;
}

int decimal_digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Erases the run of `run` blanks at the cursor (row, col), where that costs
// fewer bytes than writing them: CSI n X, or CSI K where the row's blanks
// reach its end. Erasing leaves the cursor where it is, so the way on to
// the row's next change counts too. Returns the cells erased, or 0.
int erase_run(Out* o, TermView* v, const unsigned char* cells, int row, int col, int run, int to,
              const RenderMode* m) {
  const unsigned char* cell = cells + 2 * (row * SCREEN_COLS + col);
  const int pen = pen_for(v, cell);
  int end = col + run;
  while (end < SCREEN_COLS && looks_same(cells + 2 * (row * SCREEN_COLS + end), cell)) ++end;
  const bool to_row_end = end == SCREEN_COLS;
  int erase = to_row_end ? 3 : 3 + decimal_digits(run);
  int write = run;
  if (!to_row_end) {
    int next = col + run;
    while (next < to && looks_same(v->cells + 2 * (row * SCREEN_COLS + next),
                                   cells + 2 * (row * SCREEN_COLS + next)))
      ++next;
    if (next < to) {
      erase += plan_route(row, col, pen, v->graphics, cells, row, next, m).bytes;
      write += plan_route(row, col + run, pen, v->graphics, cells, row, next, m).bytes;
    }
  }
  if (erase >= write) return 0;
  set_pen(o, v, pen, m);
  if (to_row_end) {
    put(o, "\x1b[K");
  } else {
    put(o, "\x1b[");
    put_num(o, run);
    put_char(o, 'X');
  }
  const int erased = to_row_end ? SCREEN_COLS - col : run;
  for (int k = 0; k < erased; ++k) view_set(v, row * SCREEN_COLS + col + k, cell);
  return erased;
}

// The cells one pass over a row paints: glyphs in attribute `attr` (-1:
// none), and blanks on background `bg` (-1: any). A pass of every cell
// takes both as -1.
struct Pass {
  int attr;
  int bg;
};
constexpr Pass EVERY_CELL = {-1, -1};

bool in_pass(const unsigned char* cell, Pass p) {
  if (p.attr < 0 && p.bg < 0) return true;
  if (is_blank(cell[0])) return (cell[1] & 0x70) >> 4 == p.bg;
  return cell[1] == p.attr;
}

// Paints the changed cells of row `row` from column `from` up to `to`
// that are in pass `pass`.
void paint_row(Out* o, TermView* v, const unsigned char* cells, int row, int from, int to,
               const RenderMode* m, Pass pass = EVERY_CELL) {
  for (int col = from; col < to; ++col) {
    const int index = row * SCREEN_COLS + col;
    const unsigned char* cell = cells + 2 * index;
    if (looks_same(v->cells + 2 * index, cell) || !in_pass(cell, pass)) continue;
    if (m->ansi_sys && index == SCREEN_CELLS - 1) {
      // A caller's terminal may wrap at once and scroll the whole screen
      // when the bottom-right cell is written: it is left as it is.
      view_set(v, index, cell);
      continue;
    }
    // The run of cells from here that look like this one, up to the last
    // of them that the terminal does not show yet.
    int run = 1;
    for (int c = col + 1; c < SCREEN_COLS && looks_same(cells + 2 * (index + c - col), cell); ++c)
      if (!looks_same(v->cells + 2 * (index + c - col), cell)) run = c - col + 1;
    reach(o, v, cells, row, col, m);
    // A reverse blank is not a background.
    if (is_blank(cell[0]) && m->erase_chars && !m->monochrome) {
      const int erased = erase_run(o, v, cells, row, col, run, to, m);
      if (erased > 0) {
        col += erased - 1;
        continue;
      }
    }
    if (!v->graphics && graphics_byte(cell[0], m) && graphics_pay(v, cells, row, col, m)) {
      put(o, GRAPHICS_ON);
      v->graphics = true;
    }
    paint_cell(o, v, index, cell, m);
    const int more = run - 1;
    if (more > 0 && repeatable(v, cell[0], m) &&
        3 + decimal_digits(more) < more * glyph_bytes(cell[0], v->graphics, m)) {
      put(o, "\x1b[");
      put_num(o, more);
      put_char(o, 'b');
      for (int k = 1; k < run; ++k) view_set(v, index + k, cell);
      if (v->col >= 0) cursor_advanced(v, more, m);
      col += more;
    }
  }
}

// ---- The order of a row's cells ----
//
// Left to right, a row changes pen wherever its colours change. In passes,
// one for each pen, it changes pen once a pass and moves over the cells
// of the others instead: cheaper where a pen costs more than a move (24
// bits of colour, or a bright colour turned off, which ANSI.SYS can do
// only from a reset). Each way is tried and the shortest kept.

constexpr int PASSES_MAX = 24;  // 16 colours on 8 backgrounds and blinking: rarely more
constexpr std::size_t ROW_BYTES_MAX = 16 * 1024;

struct Passes {
  Pass pass[PASSES_MAX];
  int count;
};

void add_pass(Passes* ps, Pass p) {
  for (int i = 0; i < ps->count; ++i)
    if (ps->pass[i].attr == p.attr && ps->pass[i].bg == p.bg) return;
  if (ps->count < PASSES_MAX) ps->pass[ps->count++] = p;
}

// The passes that paint the row's changes, in order of first appearance,
// the pen the terminal has now first; `dark_first` puts the passes that
// turn neither bright nor blink on before those that do. False where one
// pass (or none) would do, or there are too many.
bool plan_passes(const TermView* v, const unsigned char* cells, int row, int from, int to,
                 bool dark_first, Passes* ps) {
  ps->count = 0;
  bool pen_used = false;
  int blank_bgs = 0;  // backgrounds of changed blanks, one bit each
  for (int col = from; col < to; ++col) {
    const int index = row * SCREEN_COLS + col;
    const unsigned char* cell = cells + 2 * index;
    if (looks_same(v->cells + 2 * index, cell)) continue;
    if (is_blank(cell[0])) {
      blank_bgs |= 1 << ((cell[1] & 0x70) >> 4);
    } else {
      pen_used = pen_used || cell[1] == v->pen;
      if (ps->count == PASSES_MAX) return false;
      add_pass(ps, {cell[1], (cell[1] & 0x70) >> 4});
    }
  }
  // Blanks go with the glyphs on their background, or in a pass of their own.
  for (int i = 0; i < ps->count; ++i) blank_bgs &= ~(1 << ps->pass[i].bg);
  for (int bg = 0; bg < 8; ++bg)
    if (blank_bgs & (1 << bg)) add_pass(ps, {-1, bg});
  if (ps->count < 2) return false;
  auto rank = [&](const Pass& p) {
    if (pen_used && p.attr == v->pen) return 0;
    return dark_first && p.attr >= 0 && (p.attr & 0x88) != 0 ? 2 : 1;
  };
  // A stable insertion sort by rank.
  for (int i = 1; i < ps->count; ++i)
    for (int j = i; j > 0 && rank(ps->pass[j]) < rank(ps->pass[j - 1]); --j) {
      const Pass t = ps->pass[j];
      ps->pass[j] = ps->pass[j - 1];
      ps->pass[j - 1] = t;
    }
  return true;
}

// The row tried each way, from the same state.
TermView row_trial_view[2];
char row_trial_out[2][ROW_BYTES_MAX];

std::size_t row_way(TermView* trial, char* out, const TermView* v, const unsigned char* cells,
                    int row, int from, int to, const RenderMode* m, const Passes* ps) {
  *trial = *v;
  Out t{out};
  if (ps == nullptr) {
    paint_row(&t, trial, cells, row, from, to, m);
  } else {
    for (int i = 0; i < ps->count; ++i) paint_row(&t, trial, cells, row, from, to, m, ps->pass[i]);
  }
  return static_cast<std::size_t>(t.p - out);
}

void paint_row_cheapest(Out* o, TermView* v, const unsigned char* cells, int row, int from, int to,
                        const RenderMode* m) {
  Passes ps[2];
  const bool by_pen = plan_passes(v, cells, row, from, to, false, &ps[0]);
  if (!by_pen) {
    paint_row(o, v, cells, row, from, to, m);
    return;
  }
  const bool dark = plan_passes(v, cells, row, from, to, true, &ps[1]);
  // Left to right is the way to beat; each of the others is tried against it.
  int best = 0;
  std::size_t best_bytes =
      row_way(&row_trial_view[0], row_trial_out[0], v, cells, row, from, to, m, nullptr);
  for (int k = 0; k < (dark ? 2 : 1); ++k) {
    const int slot = best == 0 ? 1 : 0;
    const std::size_t n =
        row_way(&row_trial_view[slot], row_trial_out[slot], v, cells, row, from, to, m, &ps[k]);
    if (n < best_bytes) {
      best = slot;
      best_bytes = n;
    }
  }
  std::memcpy(o->p, row_trial_out[best], best_bytes);
  o->p += best_bytes;
  *v = row_trial_view[best];
}

// Paints every changed cell of the damaged spans (all, without damage).
void paint_changes(Out* o, TermView* v, const unsigned char* cells, const ScreenDamage* damage,
                   const RenderMode* m) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const int from = damage ? damage->first[row] : 0;
    const int to = damage ? damage->end[row] : SCREEN_COLS;
    if (from < to) paint_row_cheapest(o, v, cells, row, from, to, m);
  }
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

namespace {

void finish(Out* o, TermView* v, const unsigned char* cells, const ScreenState* next,
            const RenderMode* m) {
  for (int i = 0; i < next->bells && i < 3; ++i) put_char(o, '\a');
  if (next->shape != NOCURSOR) reach(o, v, cells, next->y - 1, next->x - 1, m);
  set_shape(o, v, next->shape, m);
  // Left in ASCII, so that nothing else the terminal is sent is drawn in
  // lines.
  if (v->graphics) {
    put(o, LINE_DRAWING_OFF);
    v->graphics = false;
  }
}

// The clear-and-repaint tried beside a diff, and its output.
TermView repaint_view;
char repaint_out[RENDER_BUFFER_BYTES];

}  // namespace

void term_view_reset(TermView* v) {
  v->known = false;
  v->pen = -1;
  v->row = -1;
  v->col = -1;
  v->shape = -1;
  v->graphics = false;
}

std::size_t render_update(TermView* v, const ScreenState* next, const RenderMode* m, char* out) {
  const unsigned char* cells = next->cells;
  const ScreenDamage* damage = v->known ? next->damage : nullptr;
  if (m->monochrome) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      const int from = damage ? damage->first[row] : 0;
      const int to = damage ? damage->end[row] : SCREEN_COLS;
      if (from < to) mono_copy(cells, row * SCREEN_COLS + from, row * SCREEN_COLS + to);
    }
    cells = mono_cells;
  }
  Out o{out};
  if (!v->known) {
    clear_terminal(&o, v, m);
    paint_changes(&o, v, cells, nullptr, m);
    finish(&o, v, cells, next, m);
    return static_cast<std::size_t>(o.p - out);
  }
  const int pen = v->pen, row = v->row, col = v->col, shape = v->shape;
  paint_changes(&o, v, cells, damage, m);
  finish(&o, v, cells, next, m);
  const auto diff = static_cast<std::size_t>(o.p - out);
  // A clear costs its sequence and at least a byte for each cell it must
  // paint again (each row, where runs can be repeated or erased); only
  // where the diff costs more than that is the repaint worth working out.
  std::size_t bound = CLEAR_BYTES;
  for (const short n : v->painted) bound += (m->repeat || m->erase_chars) ? (n > 0) : n;
  if (diff <= bound) return diff;
  TermView* r = &repaint_view;
  r->pen = pen;
  r->row = row;
  r->col = col;
  r->shape = shape;
  r->graphics = false;
  Out p{repaint_out};
  clear_terminal(&p, r, m);
  paint_changes(&p, r, cells, nullptr, m);
  finish(&p, r, cells, next, m);
  const auto repaint = static_cast<std::size_t>(p.p - repaint_out);
  if (repaint >= diff) return diff;
  std::memcpy(out, repaint_out, repaint);
  *v = *r;
  return repaint;
}

std::size_t render_too_small(TermView* v, int cols, int rows, const RenderMode* m, char* out) {
  Out o{out};
  put(&o, m->ansi_sys ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
  o.p +=
      std::snprintf(o.p, 200,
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
  if (v->known) reach(&o, v, nullptr, last->y - 1, last->x - 1, m);
  put(&o, "\x1b[0m");
  if (!m->ansi_sys) {
    put(&o, m->linux_cursor ? "\x1b[?0c" : "\x1b[0 q");
    put(&o, "\x1b[?25h");
  }
  v->pen = -1;
  v->shape = -1;
  return static_cast<std::size_t>(o.p - out);
}
