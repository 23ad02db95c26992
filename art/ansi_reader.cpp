// Reading an .ans file as ANSI.SYS shows it: the bytes are played onto the
// emulated console (cursor moves, colours, a wrap after column 80, CR and
// LF), and the page is what the screen then holds.
#include <cstring>

#include "art/art_formats.h"
#include "art/sauce_checks.h"
#include "console/conio.h"

namespace {

constexpr int TAB_STOP = 8;
constexpr int PARAMS_MAX = 16;

// PC colour of each ANSI colour number.
constexpr int PC_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the SGR codes have set; the console's attribute is made from it.
struct Graphics {
  int fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false, concealed = false;
};

int attribute(const Graphics& g) {
  int fg = g.reverse ? g.bg : g.fg;
  const int bg = g.reverse ? g.fg : g.bg;
  if (g.concealed) fg = bg;
  return (g.blink ? 0x80 : 0) | bg << 4 | fg | (g.bold ? 0x08 : 0);
}

// SGR 38 and 48 with 5 (a colour of 256) or 2 (red, green, blue) pick
// colours ANSI.SYS never had; their numbers are not SGR codes of their own.
constexpr int SGR_FOREGROUND_OTHER = 38, SGR_BACKGROUND_OTHER = 48;
constexpr int OTHER_INDEXED = 5, OTHER_DIRECT = 2;

// Returns false when the codes picked a colour a page can't show: that
// colour is left out.
bool select_graphics(Graphics& g, const int* params, int count, bool subparameters) {
  if (count == 0) {
    g = Graphics{};
    return true;
  }
  bool shown = true;
  for (int i = 0; i < count; ++i) {
    const int p = params[i];
    if (p == SGR_FOREGROUND_OTHER || p == SGR_BACKGROUND_OTHER) {
      shown = false;
      // Written with colons, the whole colour is one parameter.
      if (subparameters) continue;
      if (i + 1 < count && params[i + 1] == OTHER_INDEXED)
        i += 2;
      else if (i + 1 < count && params[i + 1] == OTHER_DIRECT)
        i += 4;
      else
        ++i;
    } else if (p == 0)
      g = Graphics{};
    else if (p == 1)
      g.bold = true;
    else if (p == 5)
      g.blink = true;
    else if (p == 7)
      g.reverse = true;
    else if (p == 8)
      g.concealed = true;
    else if (p == 22)
      g.bold = false;
    else if (p == 25)
      g.blink = false;
    else if (p == 27)
      g.reverse = false;
    else if (p == 28)
      g.concealed = false;
    else if (p >= 30 && p <= 37)
      g.fg = PC_COLOUR[p - 30];
    else if (p == 39)
      g.fg = 7;
    else if (p >= 40 && p <= 47)
      g.bg = PC_COLOUR[p - 40];
    else if (p == 49)
      g.bg = 0;
    // Anything else ANSI.SYS doesn't know, and neither do we.
  }
  return shown;
}

// The cursor as ANSI.SYS keeps it. Unlike the console's, it may stand
// below the last row (a line feed there would scroll): painting there
// means the picture is taller than a page.
struct Player {
  int x = 1, y = 1;
  int saved_x = 1, saved_y = 1;
  bool past_end = false;  // the last row's last cell is written: the next glyph wraps off the page
  Graphics graphics;
};

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void move_to(Player& p, int x, int y) {
  p.x = clamp(x, 1, SCREEN_COLS);
  p.y = clamp(y, 1, SCREEN_ROWS);
  p.past_end = false;
  gotoxy(p.x, p.y);
}

void line_feed(Player& p) {
  p.past_end = false;
  ++p.y;
  if (p.y <= SCREEN_ROWS) gotoxy(p.x, p.y);
}

// A glyph at the cursor; false when it would fall below the page.
bool paint(Player& p, unsigned char glyph) {
  if (p.y > SCREEN_ROWS || p.past_end) return false;
  textattr(attribute(p.graphics));
  if (p.x == SCREEN_COLS && p.y == SCREEN_ROWS) {
    // The console would scroll here; ANSI art that fills the page's last
    // cell means no scroll, so the glyph is stored and the wrap waits.
    unsigned char* cell = screenaddr + 2 * (SCREEN_CELLS - 1);
    cell[0] = glyph;
    cell[1] = static_cast<unsigned char>(console.attr);
    p.past_end = true;
    return true;
  }
  putch(glyph);
  p.x = console.x;
  p.y = console.y;
  return true;
}

void erase_line_end(Player& p) {
  if (p.y > SCREEN_ROWS) return;
  unsigned char* cell = screenaddr + 2 * ((p.y - 1) * SCREEN_COLS + (p.x - 1));
  for (int x = p.x; x <= SCREEN_COLS; ++x, cell += 2) {
    cell[0] = ' ';
    cell[1] = static_cast<unsigned char>(attribute(p.graphics));
  }
}

// ANSI music: ESC[M or ESC[N, the tune, then this byte.
constexpr unsigned char MUSIC_END = 0x0E;

// Where in the file a sequence starts, and what of it the page leaves out,
// for the warnings: the first place of each kind and how many there are.
struct Unshown {
  int line = 1, column = 1;  // of the byte being read
  struct Kind {
    int count = 0, line = 0, column = 0;
    void add(int l, int c) {
      if (count++ == 0) line = l, column = c;
    }
  } colours, music;
};

// One control sequence: ESC [ params final. Returns the bytes it takes
// after the ESC.
std::size_t control(Player& p, const unsigned char* s, std::size_t length, Unshown& unshown) {
  if (length == 0 || s[0] != '[') return 0;  // a lone ESC shows nothing
  int params[PARAMS_MAX] = {};
  int last = 0;  // index of the parameter being read
  bool any = false;
  bool subparameters = false;  // a colon: the rest of this parameter is its own
  std::size_t i = 1;
  // Private marks (ESC[?7h, ESC[=7h) set modes a page has no use for.
  while (i < length && (s[i] == '?' || s[i] == '=' || s[i] == '>')) ++i;
  for (; i < length; ++i) {
    const unsigned char c = s[i];
    if (c >= '0' && c <= '9') {
      if (!subparameters && last < PARAMS_MAX && params[last] < 10000)
        params[last] = params[last] * 10 + (c - '0');
    } else if (c == ';') {
      ++last;
    } else if (c == ':') {
      subparameters = true;
    } else {
      break;
    }
    any = true;
  }
  if (i == length) return length;  // cut off: nothing more to show
  const int count = !any ? 0 : last + 1 < PARAMS_MAX ? last + 1 : PARAMS_MAX;
  const int n = params[0] > 0 ? params[0] : 1;
  switch (s[i]) {
    case 'H':
    case 'f':
      move_to(p, count > 1 && params[1] > 0 ? params[1] : 1, n);
      break;
    case 'A':
      move_to(p, p.x, (p.y > SCREEN_ROWS ? SCREEN_ROWS + 1 : p.y) - n);
      break;
    case 'B':
      move_to(p, p.x, p.y + n);
      break;
    case 'C':
      if (p.y <= SCREEN_ROWS)
        move_to(p, p.x + n, p.y);
      else
        p.x = clamp(p.x + n, 1, SCREEN_COLS);
      break;
    case 'D':
      if (p.y <= SCREEN_ROWS)
        move_to(p, p.x - n, p.y);
      else
        p.x = clamp(p.x - n, 1, SCREEN_COLS);
      break;
    case 's':
      p.saved_x = p.x;
      p.saved_y = p.y;
      break;
    case 'u':
      move_to(p, p.saved_x, p.saved_y);
      break;
    case 'J':
      if (params[0] == 2) {
        textattr(attribute(p.graphics));
        clrscr();
        move_to(p, 1, 1);
      }
      break;
    case 'K':
      erase_line_end(p);
      break;
    case 'm':
      if (!select_graphics(p.graphics, params, count, subparameters))
        unshown.colours.add(unshown.line, unshown.column);
      break;
    case 'M':
    case 'N':
      // Music, not a cursor move: the tune is no text to show.
      unshown.music.add(unshown.line, unshown.column);
      while (i + 1 < length && s[i + 1] != MUSIC_END) ++i;
      if (i + 1 < length) ++i;
      break;
    default:
      break;  // modes and the rest: nothing a page shows
  }
  return i + 1;
}

}  // namespace

bool read_ansi_file(const char* file, const unsigned char* data, std::size_t length,
                    ArtImage* image, ArtReport* report) {
  PageSauce sauce;
  if (!read_page_sauce(file, data, length, &sauce, &image->info, report)) return false;
  const SauceRecord& record = sauce.record;
  if (sauce.typed) {
    if (record.data_type != sauce::DATA_CHARACTER)
      return art_fail(report, file, "its SAUCE record says data type %d, not character (%d)",
                      record.data_type, sauce::DATA_CHARACTER);
    if (record.file_type > sauce::FILE_ANSI)
      return art_fail(report, file, "its SAUCE record says file type %d, not ASCII or ANSI",
                      record.file_type);
    if (record.tinfo[0] != 0 && record.tinfo[0] != SCREEN_COLS)
      return art_fail(report, file, "is %u columns wide: a page is %d", record.tinfo[0],
                      SCREEN_COLS);
    if (record.tinfo[1] > SCREEN_ROWS)
      return art_fail(report, file, "is %u rows tall: a page is %d at most", record.tinfo[1],
                      SCREEN_ROWS);
  }
  const std::size_t content = sauce.content_length;
  console_reset();
  textattr(CLEARED_ATTR);
  Player p;
  Unshown unshown;
  for (std::size_t i = 0; i < content; ++i) {
    const unsigned char b = data[i];
    if (b == sauce::END_OF_FILE) break;
    const std::size_t first = i;
    switch (b) {
      case 0x1B:
        i += control(p, data + i + 1, content - i - 1, unshown);
        break;
      case '\r':
        p.x = 1;
        p.past_end = false;
        if (p.y <= SCREEN_ROWS) gotoxy(p.x, p.y);
        break;
      case '\n':
        line_feed(p);
        break;
      case '\b':
        if (p.y <= SCREEN_ROWS) move_to(p, p.x - 1, p.y);
        break;
      case '\a':
        break;
      case '\t':
        if (p.y <= SCREEN_ROWS) move_to(p, (p.x - 1) / TAB_STOP * TAB_STOP + TAB_STOP + 1, p.y);
        break;
      default:
        if (!paint(p, b))
          return art_fail(report, file, "paints below row %d (byte %zu): a page is %d x %d",
                          SCREEN_ROWS, i, SCREEN_COLS, SCREEN_ROWS);
    }
    // The file's own lines and columns, as an editor shows them.
    for (std::size_t k = first; k <= i && k < content; ++k) {
      if (data[k] == '\n') {
        ++unshown.line;
        unshown.column = 1;
      } else {
        ++unshown.column;
      }
    }
  }
  const struct {
    const Unshown::Kind& kind;
    const char* what;
  } left_out[] = {
      {unshown.colours,
       "a colour of 256 or a 24-bit colour (ESC[38;... or ESC[48;...): a page "
       "shows the PC's sixteen, so it is left out"},
      {unshown.music, "ANSI music (ESC[M ... or ESC[N ...): a page plays none, so it is left out"},
  };
  for (const auto& l : left_out)
    if (l.kind.count > 0)
      l.kind.count == 1 ? art_warn(report, file, l.kind.line, l.kind.column, "%s", l.what)
                        : art_warn(report, file, l.kind.line, l.kind.column, "%s (the first of %d)",
                                   l.what, l.kind.count);
  std::memcpy(image->cells, screenaddr, SCREEN_BYTES);
  return check_attributes(file, *image, sauce.ice_colours, report);
}
