#include "tests/support/vterm_screen.h"

#include <cstdio>
#include <cstring>

#include <vterm.h>

#include "console/cp437.h"

// libvterm without UTF-8 takes 0x80-0x9F as C1 controls and drops
// 0xA0-0xFF, unlike a terminal with a PC font. So the terminal always runs
// in UTF-8, and in byte mode every high byte is handed over as a private-use
// code point, one cell wide, that reads back as the byte.
static constexpr char32_t RAW_BYTE_BASE = 0xF700;

// libvterm marks the right half of a double-width character this way.
static constexpr uint32_t WIDE_CONTINUATION = 0xFFFFFFFFu;

static int on_termprop(VTermProp prop, VTermValue* val, void* user) {
  VtScreen* s = static_cast<VtScreen*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      s->cursor_visible = val->boolean != 0;
      break;
    case VTERM_PROP_CURSORBLINK:
      s->cursor_blink = val->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      s->cursor_shape = val->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      s->altscreen = val->boolean != 0;
      break;
    default:
      break;
  }
  return 1;
}

static int on_bell(void* user) {
  static_cast<VtScreen*>(user)->bells++;
  return 1;
}

static void on_output(const char* bytes, size_t len, void* user) {
  VtScreen* s = static_cast<VtScreen*>(user);
  size_t room = VT_REPLY_BYTES - s->reply_len;
  size_t kept = len < room ? len : room;
  std::memcpy(s->replies + s->reply_len, bytes, kept);
  s->reply_len += kept;
  s->replies_dropped += len - kept;
}

static const VTermScreenCallbacks SCREEN_CALLBACKS = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = on_termprop,
    .bell = on_bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

void vt_open(VtScreen* s, int rows, int cols, bool utf8) {
  std::memset(s, 0, sizeof *s);
  s->rows = rows;
  s->cols = cols;
  s->utf8 = utf8;
  s->vt = vterm_new(rows, cols);
  vterm_set_utf8(s->vt, 1);
  s->screen = vterm_obtain_screen(s->vt);
  vterm_screen_set_callbacks(s->screen, &SCREEN_CALLBACKS, s);
  vterm_output_set_callback(s->vt, on_output, s);
  vterm_screen_enable_altscreen(s->screen, 1);
  // The reset reports the power-on cursor through on_termprop.
  vterm_screen_reset(s->screen, 1);
}

void vt_close(VtScreen* s) {
  if (s->vt) vterm_free(s->vt);
  s->vt = nullptr;
  s->screen = nullptr;
}

static bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

static std::size_t utf8_length_of(char lead) {
  const unsigned char b = static_cast<unsigned char>(lead);
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// The bytes at the end that begin a character not yet complete.
static std::size_t cut_off_tail(const char* bytes, std::size_t len) {
  for (std::size_t back = 1; back <= 3 && back <= len; ++back) {
    if (is_continuation(bytes[len - back])) continue;
    return utf8_length_of(bytes[len - back]) > back ? back : 0;
  }
  return 0;
}

// libvterm 0.1 garbles a character cut between two writes when text came
// before it in the first, so every write it gets ends on a whole character:
// a cut-off start is held back until the rest arrives.
static void feed_utf8(VtScreen* s, const char* bytes, std::size_t len) {
  if (s->utf8_tail_len > 0) {
    char ch[4];
    std::size_t n = s->utf8_tail_len;
    std::memcpy(ch, s->utf8_tail, n);
    s->utf8_tail_len = 0;
    while (n < utf8_length_of(ch[0]) && len > 0 && is_continuation(*bytes)) {
      ch[n++] = *bytes++;
      --len;
    }
    if (n < utf8_length_of(ch[0]) && len == 0) {
      std::memcpy(s->utf8_tail, ch, n);
      s->utf8_tail_len = n;
      return;
    }
    // Broken for good, it shows as libvterm shows it when it comes in one
    // piece.
    if (n == utf8_length_of(ch[0]))
      vterm_input_write(s->vt, ch, n);
    else
      vterm_input_write(s->vt, "\xEF\xBF\xBD", 3);
  }
  const std::size_t keep = cut_off_tail(bytes, len);
  vterm_input_write(s->vt, bytes, len - keep);
  std::memcpy(s->utf8_tail, bytes + len - keep, keep);
  s->utf8_tail_len = keep;
}

void vt_feed(VtScreen* s, const char* bytes, std::size_t len) {
  if (s->utf8) {
    feed_utf8(s, bytes, len);
    return;
  }
  char chunk[1024];
  std::size_t used = 0;
  for (std::size_t i = 0; i < len; i++) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80)
      chunk[used++] = static_cast<char>(b);
    else
      used += utf8_encode(RAW_BYTE_BASE + b, chunk + used);
    if (used > sizeof chunk - 4) {
      vterm_input_write(s->vt, chunk, used);
      used = 0;
    }
  }
  if (used) vterm_input_write(s->vt, chunk, used);
}

void vt_feed(VtScreen* s, const std::string& bytes) { vt_feed(s, bytes.data(), bytes.size()); }

void vt_resize(VtScreen* s, int rows, int cols) {
  vterm_set_size(s->vt, rows, cols);
  s->rows = rows;
  s->cols = cols;
}

static VtColor color_of(const VtScreen* s, VTermColor c, bool foreground) {
  VtColor out{};
  out.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
  out.is_rgb = !out.is_default && VTERM_COLOR_IS_RGB(&c);
  out.index = !out.is_default && VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
  vterm_screen_convert_color_to_rgb(s->screen, &c);
  out.r = c.rgb.red;
  out.g = c.rgb.green;
  out.b = c.rgb.blue;
  return out;
}

// libvterm's cell at (row, col); false when that is off screen.
static bool raw_cell(const VtScreen* s, int row, int col, VTermScreenCell* cell) {
  if (row < 0 || row >= s->rows || col < 0 || col >= s->cols) return false;
  VTermPos pos{row, col};
  return vterm_screen_get_cell(s->screen, pos, cell) != 0;
}

static char32_t code_point_of(const VtScreen* s, uint32_t stored) {
  if (stored == 0) return U' ';
  if (!s->utf8 && stored >= RAW_BYTE_BASE + 0x80 && stored <= RAW_BYTE_BASE + 0xFF)
    return stored - RAW_BYTE_BASE;
  return stored;
}

VtCell vt_cell(const VtScreen* s, int row, int col) {
  VTermScreenCell cell;
  if (!raw_cell(s, row, col, &cell)) {
    // Off screen: what a cell looks like after a full reset.
    std::memset(&cell, 0, sizeof cell);
    VTermColor fg, bg;
    vterm_state_get_default_colors(vterm_obtain_state(s->vt), &fg, &bg);
    cell.fg = fg;
    cell.bg = bg;
  }
  VtCell out{};
  out.ch = code_point_of(s, cell.chars[0]);
  out.fg = color_of(s, cell.fg, true);
  out.bg = color_of(s, cell.bg, false);
  out.blink = cell.attrs.blink;
  out.bold = cell.attrs.bold;
  out.reverse = cell.attrs.reverse;
  out.underline = cell.attrs.underline != 0;
  return out;
}

void vt_cursor(const VtScreen* s, int* row, int* col) {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(s->vt), &pos);
  *row = pos.row;
  *col = pos.col;
}

void vt_take_replies(VtScreen* s, std::string* out) {
  out->assign(s->replies, s->reply_len);
  s->reply_len = 0;
}

// Wider rows than this are cut short in the text functions.
static constexpr int MAX_ROW_CELLS = 1024;

// The glyphs of one row in column order, the right halves of wide
// characters left out, with the column each starts at.
static int row_glyphs(const VtScreen* s, int row, char32_t* glyphs, int* cols) {
  int n = 0;
  for (int col = 0; col < s->cols && n < MAX_ROW_CELLS; col++) {
    VTermScreenCell cell;
    if (!raw_cell(s, row, col, &cell) || cell.chars[0] == WIDE_CONTINUATION) continue;
    char32_t ch = code_point_of(s, cell.chars[0]);
    if (!s->utf8 && ch >= 0x80 && ch <= 0xFF) ch = cp437_to_unicode(static_cast<unsigned char>(ch));
    glyphs[n] = ch;
    cols[n] = col;
    n++;
  }
  return n;
}

std::string vt_row_text(const VtScreen* s, int row) {
  char32_t glyphs[MAX_ROW_CELLS];
  int cols[MAX_ROW_CELLS];
  int n = row_glyphs(s, row, glyphs, cols);
  while (n > 0 && glyphs[n - 1] == U' ') n--;
  std::string text;
  for (int i = 0; i < n; i++) {
    char utf8[4];
    text.append(utf8, utf8_encode(glyphs[i], utf8));
  }
  return text;
}

static const char* shape_name(int shape) {
  switch (shape) {
    case VT_CURSOR_BLOCK:
      return "block";
    case VT_CURSOR_UNDERLINE:
      return "underline";
    case VT_CURSOR_BAR:
      return "bar";
    default:
      return "unknown";
  }
}

bool vt_pen_is_default(const VtScreen* s) {
  VTermState* state = vterm_obtain_state(s->vt);
  VTermValue v;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&v.color)) return false;
  for (VTermAttr a :
       {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
    vterm_state_get_penattr(state, a, &v);
    if (v.number != 0) return false;
  }
  return true;
}

bool vt_autowrap_probe(VtScreen* s) {
  // Save the cursor, print "#@" from the last column of row 1, restore.
  const std::string probe =
      "\x1b"
      "7\x1b[1;" +
      std::to_string(s->cols) +
      "H#@\x1b"
      "8";
  vt_feed(s, probe);
  return vt_cell(s, 1, 0).ch == U'@' && vt_cell(s, 0, s->cols - 1).ch == U'#';
}

std::string vt_dump(const VtScreen* s) {
  std::string out;
  char line[160];
  for (int row = 0; row < s->rows; row++) {
    std::snprintf(line, sizeof line, "%2d|", row);
    out += line;
    out += vt_row_text(s, row);
    out += '\n';
  }
  int row, col;
  vt_cursor(s, &row, &col);
  std::snprintf(line, sizeof line, "cursor row %d col %d, %s, %s %s\n", row, col,
                s->cursor_visible ? "visible" : "hidden", s->cursor_blink ? "blinking" : "steady",
                shape_name(s->cursor_shape));
  out += line;
  return out;
}

bool vt_find_text(const VtScreen* s, const char* text, int* row, int* col) {
  char32_t wanted[MAX_ROW_CELLS];
  int wanted_len = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = std::strlen(text);
  while (left > 0 && wanted_len < MAX_ROW_CELLS) {
    long u;
    std::size_t used = utf8_decode(p, left, &u);
    wanted[wanted_len++] = u < 0 ? U'\uFFFD' : static_cast<char32_t>(u);
    p += used;
    left -= used;
  }
  char32_t glyphs[MAX_ROW_CELLS];
  int cols[MAX_ROW_CELLS];
  for (int r = 0; r < s->rows; r++) {
    int n = row_glyphs(s, r, glyphs, cols);
    for (int start = 0; start + wanted_len <= n; start++) {
      int i = 0;
      while (i < wanted_len && glyphs[start + i] == wanted[i]) i++;
      if (i < wanted_len) continue;
      if (row) *row = r;
      if (col) *col = start < n ? cols[start] : 0;
      return true;
    }
  }
  return false;
}
