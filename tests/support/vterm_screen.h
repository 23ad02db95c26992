// A real terminal emulator's screen, for checking what the program wrote.
//
// libvterm reads the bytes exactly as a terminal would; the functions here
// read back its cells, cursor and replies in plain terms. Rows and columns
// are 0-based. Everything is a function over one VtScreen; the only heap
// in it is libvterm's own.
//
//   VtScreen s;
//   vt_open(&s, 25, 80, true);
//   vt_feed(&s, bytes, n);
//   VtCell c = vt_cell(&s, 0, 0);   // c.ch, c.fg.index, c.blink ...
//   vt_close(&s);
#pragma once

#include <cstddef>
#include <string>

struct VTerm;
struct VTermScreen;

// A cell's colour, as the terminal holds it. Exactly one of the three
// kinds is true: the terminal's default colour (never set, or reset by
// SGR 39/49/0), a palette index (SGR 30-37, 90-97, 38;5;n ...; ANSI order,
// 0 black 1 red 2 green 3 yellow 4 blue 5 magenta 6 cyan 7 white, 8-15
// their bright forms), or a direct 24-bit colour (SGR 38;2;r;g;b).
// r, g, b are always filled: the palette's or the default's value when
// the colour is not direct.
struct VtColor {
  bool is_default;
  bool is_rgb;
  int index;  // 0-255 for a palette colour, else -1
  unsigned char r, g, b;
};

struct VtCell {
  // The code point shown; a cell never written reads as U+0020. With
  // UTF-8 off, bytes 0x80-0xFF read as code points 0x80-0xFF.
  char32_t ch;
  VtColor fg, bg;
  bool blink;
  bool bold;
  bool reverse;  // SGR 7 as set; fg and bg are not swapped
  bool underline;
};

// How the terminal draws its cursor (DECSCUSR and friends).
enum VtCursorShape { VT_CURSOR_BLOCK = 1, VT_CURSOR_UNDERLINE = 2, VT_CURSOR_BAR = 3 };

constexpr std::size_t VT_REPLY_BYTES = 4096;

struct VtScreen {
  VTerm* vt;
  VTermScreen* screen;
  int rows, cols;
  bool utf8;
  bool cursor_visible;
  bool cursor_blink;
  int cursor_shape;  // a VtCursorShape
  bool altscreen;    // the alternate screen (?1049h, ?47h) is showing
  int bells;         // BEL characters received
  // What the terminal would send back (DA1, cursor position reports ...),
  // in order, until vt_take_replies empties it. Overflow is dropped and
  // counted so a test can notice it.
  char replies[VT_REPLY_BYTES];
  std::size_t reply_len;
  std::size_t replies_dropped;
  // The start of a character cut off at the end of the last feed.
  char utf8_tail[4];
  std::size_t utf8_tail_len;
};

// Starts a terminal of the given size in its power-on state: cursor home,
// visible, blinking block, default colours, alternate screen available.
// With utf8 false the terminal takes every byte as one character, the way
// a terminal with a code-page-437 font does: 0x80-0xFF are glyphs (not C1
// controls) and read back as code points 0x80-0xFF.
void vt_open(VtScreen* s, int rows, int cols, bool utf8 = true);
void vt_close(VtScreen* s);

// Hands the terminal bytes the program wrote. Any split is fine: a
// sequence cut between two calls is taken up where it stopped.
void vt_feed(VtScreen* s, const char* bytes, std::size_t len);
void vt_feed(VtScreen* s, const std::string& bytes);

// A new size, as when the window is resized; the contents are kept where
// they fit.
void vt_resize(VtScreen* s, int rows, int cols);

// The cell at (row, col); out of range reads as a blank default cell.
VtCell vt_cell(const VtScreen* s, int row, int col);

// The cursor position (0-based).
void vt_cursor(const VtScreen* s, int* row, int* col);

// Moves the pending replies into out (replacing its contents) and empties
// the buffer.
void vt_take_replies(VtScreen* s, std::string* out);

// A row as UTF-8 text, trailing blanks removed. With UTF-8 off a cell's
// byte 0x80-0xFF is shown as its code-page-437 glyph, so the same words
// and box characters can be searched for in either mode.
std::string vt_row_text(const VtScreen* s, int row);

// Every row, each ended with '\n', then a line with the cursor and its
// state: for failure messages.
std::string vt_dump(const VtScreen* s);

// Whether the pen is the terminal's default: what it prints next has the
// default colours and no attributes.
bool vt_pen_is_default(const VtScreen* s);

// Whether autowrap is on, found by printing two characters at the end of
// the first row and seeing where the second lands. It leaves them there and
// puts the cursor back: use it where the screen is about to be judged no
// more, or repainted.
bool vt_autowrap_probe(VtScreen* s);

// Whether text (UTF-8, within one row) is on the screen; on success stores
// where it starts in *row and *col when they are given.
bool vt_find_text(const VtScreen* s, const char* text, int* row = nullptr, int* col = nullptr);
