// Turns the emulated screen into the bytes that make a terminal show it.
//
// Pure: it knows what the terminal shows (TermView) and what it should
// show, and writes only the difference: changed cells, a colour change
// only where the attribute changes, cursor moves only where needed.
#pragma once

#include <cstddef>

#include "console/video.h"

// What the terminal understands beyond the common sequences: a small set
// of switches, so a terminal's profile is one entry of a table.
struct RenderMode {
  bool truecolor = false;          // exact CGA colours as 24-bit RGB
  bool cp437 = false;              // glyphs as raw code page 437 bytes, not UTF-8
  bool bold_is_bright = false;     // bright foregrounds as bold + 30-37 (Linux console)
  bool linux_cursor = false;       // cursor shapes in the Linux console's own sequence
  bool repeat = false;             // CSI n b repeats the glyph just written
  bool repeat_ascii_only = false;  // ... but only an ASCII one (tmux)
  bool erase_chars = false;        // CSI n X and CSI K blank cells in the pen's background
  // CSI n d and CSI n G set the row or the column alone, and with autowrap
  // off the cursor stays in its row after the last column is written.
  bool axis_moves = false;
  // The DEC special graphics set (ESC ( 0) for the line, shade and dot
  // glyphs it holds: one byte each instead of two or three of UTF-8.
  bool line_drawing = false;
  // A monochrome display: intense, underline, reverse and blink instead of
  // colours.
  bool monochrome = false;
  // Only what DOS's ANSI.SYS knew, for callers of a board: SGR 0, 1 for
  // bright (with bold_is_bright), 5 for blink, 30-37 and 40-47; no cursor
  // shapes or visibility; the bottom-right cell never written.
  bool ansi_sys = false;
};

// A board's caller: raw code page 437 and ANSI.SYS's sequences, whatever
// the board's own TERM says.
constexpr RenderMode ANSI_SYS_PROFILE = {.cp437 = true, .bold_is_bright = true, .ansi_sys = true};

// What the terminal shows, as far as the renderer has told it.
struct TermView {
  bool known;  // false: the terminal's contents are unknown; repaint all
  unsigned char cells[SCREEN_BYTES];
  // Cells per row that are not blank on black: what a clear would have to
  // paint again, a lower bound on the cost of a clear and repaint.
  short painted[SCREEN_ROWS];
  int pen;        // the terminal's current attribute, -1 unknown
  int row, col;   // the terminal's cursor, 0-based; -1 unknown
  int shape;      // cursor shape shown, -1 unknown
  bool graphics;  // the DEC special graphics set is in use (between updates never)
};

// A terminal whose contents and state are not known yet.
void term_view_reset(TermView* view);

// What the terminal should show: the emulated screen and cursor.
struct ScreenState {
  const unsigned char* cells;  // SCREEN_BYTES, character then attribute
  int x, y;                    // cursor, 1-based
  int shape;                   // NOCURSOR, SOLIDCURSOR, NORMALCURSOR
  int bells;                   // bells to sound
  // The cells written since the last update; only they can differ from
  // what the terminal shows. nullptr: any cell may have changed.
  const ScreenDamage* damage;
};

// Enough for any update: every cell with a full colour change and a move.
constexpr std::size_t RENDER_BUFFER_BYTES = 128 * 1024;

// Appends to out the bytes that turn what `view` shows into `next` and
// updates `view`. Returns the number of bytes written (never more than
// RENDER_BUFFER_BYTES).
std::size_t render_update(TermView* view, const ScreenState* next, const RenderMode* mode,
                          char* out);

// A full-screen note that the terminal is cols x rows, smaller than the
// screen needs. The view becomes unknown, so the next update repaints.
std::size_t render_too_small(TermView* view, int cols, int rows, const RenderMode* mode, char* out);

// Default colours, the default cursor shape, a visible cursor, standing
// where the console's cursor stands: how the terminal is left at exit.
std::size_t render_restore(TermView* view, const ScreenState* last, const RenderMode* mode,
                           char* out);

// Back from the line-drawing set to ASCII (updates always end so): for a
// restore that can't trust where an update stopped.
constexpr char LINE_DRAWING_OFF[] = "\x1b(B";

// The 16 CGA text colours as 0xRRGGBB, in PC order.
extern const unsigned long CGA_RGB[16];
// The ANSI colour number (0-7) of each PC colour 0-7: PC 1 is blue, ANSI 4.
extern const int PC_TO_ANSI[8];
// What a code page 437 terminal is sent for glyphs 0x00-0x1F and 0x7F,
// which such a terminal would take as control codes.
unsigned char cp437_stand_in(unsigned char ch);
