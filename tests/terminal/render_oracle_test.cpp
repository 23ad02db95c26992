// The renderer's oracle: after any sequence of updates, what a real
// terminal emulator shows equals the emulated screen, cell for cell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/cp437.h"
#include "console/render.h"
#include "console/terminal_profiles.h"
#include "console/video.h"
#include "tests/support/ansi_sys_stream.h"
#include "tests/support/pc_colours.h"
#include "tests/support/pty_harness.h"
#include "tests/support/vterm_screen.h"

namespace {

struct Mode {
  const char* name;
  RenderMode mode;
};

// Every switch, alone and with repeat and erase, as the terminal profiles
// combine them.
const Mode MODES[] = {
    {"16 colours", {}},
    {"24-bit colour", {.truecolor = true}},
    {"raw code page 437", {.cp437 = true}},
    {"Linux console",
     {.bold_is_bright = true, .linux_cursor = true, .erase_chars = true, .axis_moves = true}},
    {"16 colours, repeat and erase", {.repeat = true, .erase_chars = true}},
    {"24-bit colour, repeat and erase", {.truecolor = true, .repeat = true, .erase_chars = true}},
    {"code page 437, repeat and erase", {.cp437 = true, .repeat = true, .erase_chars = true}},
    {"16 colours, ASCII repeated, erase",
     {.repeat = true, .repeat_ascii_only = true, .erase_chars = true}},
    {"monochrome", {.monochrome = true}},
    {"monochrome, repeat and erase", {.repeat = true, .erase_chars = true, .monochrome = true}},
    {"16 colours, axis moves", {.axis_moves = true}},
    {"16 colours, ASCII repeated, erase, axis moves",
     {.repeat = true, .repeat_ascii_only = true, .erase_chars = true, .axis_moves = true}},
    {"24-bit colour, repeat, erase, axis moves",
     {.truecolor = true, .repeat = true, .erase_chars = true, .axis_moves = true}},
    {"monochrome, axis moves", {.axis_moves = true, .monochrome = true}},
    {"16 colours, line drawing", {.line_drawing = true}},
    {"16 colours, ASCII repeated, erase, axis moves, line drawing",
     {.repeat = true,
      .repeat_ascii_only = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"16 colours, repeat, erase, axis moves, line drawing (xterm)",
     {.repeat = true, .erase_chars = true, .axis_moves = true, .line_drawing = true}},
    {"24-bit colour, repeat, erase, axis moves, line drawing (xterm)",
     {.truecolor = true,
      .repeat = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"24-bit colour, line drawing, axis moves",
     {.truecolor = true, .axis_moves = true, .line_drawing = true}},
    {"monochrome, line drawing", {.line_drawing = true, .monochrome = true}},
    {"ANSI.SYS, a board's caller", ANSI_SYS_PROFILE},
};

struct Rig {
  const Mode* m;
  TermView view;
  VtScreen vt;
  unsigned char cells[SCREEN_BYTES];
  int x = 1, y = 1, shape = NORMALCURSOR;
  std::vector<char> out = std::vector<char>(RENDER_BUFFER_BYTES);
  std::size_t last_bytes = 0;

  ScreenDamage damage{};

  Rig(const Mode* mode, int rows = SCREEN_ROWS, int cols = SCREEN_COLS) : m(mode) {
    term_view_reset(&view);
    for (int i = 0; i < SCREEN_CELLS; ++i) set(i, ' ', 0x07);
    // A code page 437 terminal takes every byte as one glyph.
    vt_open(&vt, rows, cols, !m->mode.cp437);
    // Autowrap off, as the terminal device starts it.
    vt_feed(&vt, "\x1b[?7l");
  }
  ~Rig() { vt_close(&vt); }

  // Writes a cell and marks it, as the console's writers do.
  void set(int i, unsigned char ch, unsigned char attr) {
    cells[2 * i] = ch;
    cells[2 * i + 1] = attr;
    damage_cells(&damage, i, 1);
  }

  void update() {
    const ScreenState next{cells, x, y, shape, 0, &damage};
    last_bytes = render_update(&view, &next, &m->mode, out.data());
    damage_clear(&damage);
    ASSERT_LE(last_bytes, RENDER_BUFFER_BYTES);
    if (m->mode.ansi_sys) {
      ASSERT_EQ(ansi_sys_violation({out.data(), last_bytes}), "");
    }
    vt_feed(&vt, out.data(), last_bytes);
  }

  // What painting the screen on a terminal in an unknown state costs.
  std::size_t fresh_bytes() const {
    TermView fresh;
    term_view_reset(&fresh);
    std::vector<char> buf(RENDER_BUFFER_BYTES);
    const ScreenState next{cells, x, y, shape, 0, nullptr};
    return render_update(&fresh, &next, &m->mode, buf.data());
  }
};

char32_t expected_glyph(unsigned char ch, const RenderMode& mode) {
  if (mode.cp437) {
    const unsigned char sent = cp437_stand_in(ch);
    return sent == 0 ? U' ' : static_cast<char32_t>(sent);
  }
  return ch == 0 ? U' ' : cp437_to_unicode(ch);
}

// How a monochrome display shows an attribute, as its adapter did:
// 0x70 reverse, foreground blue on black underlined, the intensity bit
// bold (but dark grey plain, to stay readable), black on black nothing.
struct MonoLook {
  bool hidden, reverse, underline, intense;
};

MonoLook mono_look(int attr) {
  const int fg = attr & 7, bg = (attr >> 4) & 7;
  return {fg == 0 && bg == 0 && !(attr & 8), fg == 0 && bg == 7, fg == 1 && bg == 0,
          (attr & 8) != 0 && fg != 0};
}

bool mono_cell_ok(const VtCell& c, unsigned char ch, int attr, const RenderMode& mode) {
  const MonoLook look = mono_look(attr);
  const bool blank = ch == 0 || ch == ' ' || look.hidden;
  // No colour anywhere: only the terminal's default colours.
  bool ok = c.fg.is_default && c.bg.is_default && c.reverse == look.reverse;
  ok = ok && c.ch == (blank ? U' ' : expected_glyph(ch, mode));
  if (!blank) {
    ok = ok && c.bold == look.intense && c.underline == look.underline &&
         c.blink == ((attr & 0x80) != 0);
  }
  return ok;
}

// Compares the whole screen; a blank cell shows only its background.
void expect_same_screen(const Rig& r, const std::string& when) {
  int wrong = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char ch = r.cells[2 * (row * SCREEN_COLS + col)];
      const int attr = r.cells[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell c = vt_cell(&r.vt, row, col);
      const bool blank = ch == 0 || ch == ' ';
      // The ANSI.SYS profile never writes the bottom-right cell.
      if (r.m->mode.ansi_sys && row == SCREEN_ROWS - 1 && col == SCREEN_COLS - 1) {
        EXPECT_EQ(c.ch, U' ') << when;
        continue;
      }
      bool ok = c.ch == expected_glyph(ch, r.m->mode) &&
                shows_pc_colour(c.bg, (attr >> 4) & 7, r.m->mode);
      if (r.m->mode.monochrome) {
        ok = mono_cell_ok(c, ch, attr, r.m->mode);
      } else if (!blank) {
        ok = ok && shows_pc_colour(c.fg, attr & 0x0F, r.m->mode, c.bold) &&
             c.blink == ((attr & 0x80) != 0);
        if (r.m->mode.bold_is_bright) ok = ok && c.bold == ((attr & 0x08) != 0);
      }
      if (!ok && ++wrong <= 5) {
        ADD_FAILURE() << r.m->name << ", " << when << ": cell " << row << "," << col << " holds 0x"
                      << std::hex << int(ch) << " attr 0x" << attr << ", terminal shows U+"
                      << int(c.ch) << " fg " << std::dec << c.fg.index
                      << (c.fg.is_rgb ? " rgb" : "") << " bg " << c.bg.index << " blink "
                      << c.blink;
      }
    }
  }
  int row = 0, col = 0;
  vt_cursor(&r.vt, &row, &col);
  if (r.m->mode.ansi_sys) {
    // ANSI.SYS can't hide its cursor; where the console shows one, it stands there.
    if (r.shape != NOCURSOR) {
      EXPECT_EQ(row, r.y - 1) << r.m->name << ", " << when;
      EXPECT_EQ(col, r.x - 1) << r.m->name << ", " << when;
    }
  } else if (r.shape == NOCURSOR) {
    EXPECT_FALSE(r.vt.cursor_visible) << r.m->name << ", " << when;
  } else {
    EXPECT_TRUE(r.vt.cursor_visible) << r.m->name << ", " << when;
    EXPECT_EQ(row, r.y - 1) << r.m->name << ", " << when;
    EXPECT_EQ(col, r.x - 1) << r.m->name << ", " << when;
    if (!r.m->mode.linux_cursor) {
      EXPECT_EQ(r.vt.cursor_shape, r.shape == SOLIDCURSOR ? VT_CURSOR_BLOCK : VT_CURSOR_UNDERLINE)
          << r.m->name << ", " << when;
    }
  }
}

// A page as the program paints them: mostly blank, with blocks of art in a
// few colours, text and runs of one glyph.
void random_page(Rig& r, std::mt19937& rng) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    r.set(i, ' ', static_cast<unsigned char>(rng() % 2 ? 0x07 : 0x08));
  }
  const int blocks = 1 + static_cast<int>(rng() % 12);
  for (int b = 0; b < blocks; ++b) {
    const int row = static_cast<int>(rng() % SCREEN_ROWS),
              col = static_cast<int>(rng() % SCREEN_COLS);
    const int h = 1 + static_cast<int>(rng() % 6), w = 1 + static_cast<int>(rng() % 40);
    const auto attr = static_cast<unsigned char>(rng() % 256);
    const auto glyph = static_cast<unsigned char>(rng() % 256);
    for (int rr = row; rr < row + h && rr < SCREEN_ROWS; ++rr)
      for (int cc = col; cc < col + w && cc < SCREEN_COLS; ++cc) {
        const int i = rr * SCREEN_COLS + cc;
        const auto ch = (rng() % 4) ? glyph : static_cast<unsigned char>(rng() % 256);
        r.set(i, ch, (rng() % 8) ? attr : static_cast<unsigned char>(rng() % 256));
      }
  }
}

TEST(RenderOracle, RandomUpdateSequencesMatchTheTerminal) {
  for (const Mode& m : MODES) {
    Rig r(&m);
    std::mt19937 rng(20270814);
    for (int step = 0; step < 120; ++step) {
      const auto kind = rng() % 5;
      if (kind == 0) {
        random_page(r, rng);  // a page change
      } else if (kind <= 2) {
        const int n = 1 + static_cast<int>(rng() % 8);  // typing, a field edit
        for (int k = 0; k < n; ++k) {
          const int i = static_cast<int>(rng() % SCREEN_CELLS);
          const auto ch = static_cast<unsigned char>(rng() % 256);
          r.set(i, ch, static_cast<unsigned char>(rng() % 256));
        }
      } else if (kind == 3) {
        for (int i = 0; i < SCREEN_CELLS; ++i) r.set(i, 0, 0);  // a clear in black on black
      }
      r.x = 1 + static_cast<int>(rng() % SCREEN_COLS);
      r.y = 1 + static_cast<int>(rng() % SCREEN_ROWS);
      r.shape = static_cast<int>(rng() % 3);
      const std::size_t fresh = r.fresh_bytes();
      r.update();
      // A diff never costs more than painting the screen anew.
      EXPECT_LE(r.last_bytes, fresh) << m.name << ", step " << step;
      expect_same_screen(r, "step " + std::to_string(step));
      if (HasFailure()) return;
    }
  }
}

TEST(RenderOracle, EveryGlyphAndAttribute) {
  for (const Mode& m : MODES) {
    Rig r(&m);
    // 256 glyphs in every attribute, eight screens of 2000 cells.
    for (int base = 0; base < 256 * 256; base += SCREEN_CELLS) {
      for (int i = 0; i < SCREEN_CELLS; ++i) {
        const int n = (base + i) % (256 * 256);
        r.set(i, static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8));
      }
      r.update();
      expect_same_screen(r, "glyph table from " + std::to_string(base));
      if (HasFailure()) return;
    }
  }
}

TEST(RenderOracle, NothingChangedSendsNothing) {
  for (const Mode& m : MODES) {
    Rig r(&m);
    std::mt19937 rng(7);
    random_page(r, rng);
    r.update();
    r.update();
    EXPECT_EQ(r.last_bytes, 0u) << m.name;
  }
}

TEST(RenderOracle, OnlyMarkedCellsAreLookedAt) {
  for (const Mode& m : MODES) {
    Rig r(&m);
    std::mt19937 rng(3);
    random_page(r, rng);
    r.update();
    // Written behind the renderer's back: not sent.
    const int at = 7 * SCREEN_COLS + 12;
    r.cells[2 * at] = 'Q';
    r.cells[2 * at + 1] = 0x1E;
    r.update();
    EXPECT_EQ(r.last_bytes, 0u) << m.name;
    r.set(at, 'Q', 0x1E);
    r.update();
    EXPECT_GT(r.last_bytes, 0u) << m.name;
    expect_same_screen(r, "after the cell was marked");
  }
}

bool has_csi(const std::vector<char>& out, std::size_t n, char final) {
  const std::string s(out.data(), n);
  for (std::size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > i + 2 && j < s.size() && s[j] == final) return true;
  }
  return false;
}

TEST(RenderOracle, RunsAreRepeatedAndErasedOnlyWhereTheTerminalHasIt) {
  const struct {
    const Mode* mode;
    bool repeats_ascii, repeats_other, erases;
  } cases[] = {{&MODES[0], false, false, false}, {&MODES[2], false, false, false},
               {&MODES[4], true, true, true},    {&MODES[6], true, true, true},
               {&MODES[3], false, false, true},  {&MODES[7], true, false, true}};
  for (const auto& c : cases) {
    Rig r(c.mode);
    for (int col = 0; col < 70; ++col) r.set(2 * SCREEN_COLS + col, 'x', 0x1F);
    r.update();
    // A bar of an ASCII glyph, one of a box glyph, and the text of a row
    // blanked on its background, each an update of its own.
    for (int col = 5; col < 65; ++col) r.set(col, '=', 0x1E);
    r.update();
    EXPECT_EQ(has_csi(r.out, r.last_bytes, 'b'), c.repeats_ascii) << c.mode->name;
    if (c.repeats_ascii) {
      EXPECT_LT(r.last_bytes, 20u) << c.mode->name;
    }
    for (int col = 5; col < 65; ++col) r.set(SCREEN_COLS + col, 0xC4, 0x1E);
    r.update();
    EXPECT_EQ(has_csi(r.out, r.last_bytes, 'b'), c.repeats_other) << c.mode->name;
    for (int col = 0; col < 70; ++col) r.set(2 * SCREEN_COLS + col, ' ', 0x17);
    r.update();
    EXPECT_EQ(has_csi(r.out, r.last_bytes, 'X'), c.erases) << c.mode->name;
    // A row's text blanked up to its end: erased to the end of the line.
    for (int col = 20; col < SCREEN_COLS; ++col) r.set(SCREEN_COLS + col, ' ', 0x30);
    r.update();
    EXPECT_EQ(std::string(r.out.data(), r.last_bytes).find("\x1b[K") != std::string::npos, c.erases)
        << c.mode->name;
    expect_same_screen(r, "after the runs");
  }
}

// The glyph bytes sent while the special graphics set is in use that are
// not the set's lines, shade and dot, or a blank: some terminals draw more
// of ASCII in lines than the set proper (tmux: + , - . 0).
std::string text_sent_in_graphics(const std::string& out) {
  std::string stray;
  bool graphics = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 3, "\x1b(0") == 0 || out.compare(i, 3, "\x1b(B") == 0) {
      graphics = out[i + 2] == '0';
      i += 2;
    } else if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      for (i += 2; i < out.size() && (out[i] < 0x40 || out[i] > 0x7E);) ++i;
    } else if (graphics && out[i] >= 0x20 && std::strchr(" ajklmnqtuvwx~", out[i]) == nullptr) {
      stray += out[i];
    }
  }
  return stray;
}

// Rules, shades and dotted leaders in the DEC special graphics set, where
// the terminal has it and the run pays for the switch; the terminal left
// in ASCII after every update, so that nothing else is drawn in lines.
TEST(RenderOracle, LineDrawingOnlyWhereItPaysAndNeverLeftOn) {
  const Mode* graphics = &MODES[15];
  ASSERT_TRUE(graphics->mode.line_drawing);
  const struct {
    const Mode* mode;
    const char* what;
    std::vector<unsigned char> glyphs;
    bool switched;
  } cases[] = {
      {graphics, "a rule", std::vector<unsigned char>(30, 0xC4), true},
      {graphics,
       "a field in dots, its number and a rule",
       {'I', '.', ' ', '[', 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA,
        ']', ' ', '2', '0', '+',  0xC4, 0xC4, 0xC4, 0xC4, '-',  ','},
       true},
      {graphics,
       "a dotted leader with a label",
       {'A', 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 'B', ' ', 'Z', 0xFA, 0xFA, 0xFA},
       true},
      {graphics,
       "every glyph the set stands in for",
       {0xB1, 0xD9, 0xBF, 0xDA, 0xC0, 0xC5, 0xC4, 0xC3, 0xB4, 0xC1, 0xC2, 0xB3, 0xFA},
       true},
      {graphics, "one rule glyph alone", {'a', 0xC4, 'b'}, false},
      {graphics, "lines among lower case", {0xC4, 'x', 0xC4, 'y', 0xC4, 'z', 0xC4}, false},
      {&MODES[7], "a rule, without the set", std::vector<unsigned char>(30, 0xC4), false},
      {&MODES[2], "a rule, code page 437", std::vector<unsigned char>(30, 0xC4), false},
  };
  for (const auto& c : cases) {
    Rig r(c.mode);
    for (std::size_t k = 0; k < c.glyphs.size(); ++k)
      r.set(3 * SCREEN_COLS + 10 + static_cast<int>(k), c.glyphs[k], 0x1E);
    // Lower case and a box glyph after the switch: both still themselves.
    r.set(4 * SCREEN_COLS, 'q', 0x07);
    r.set(4 * SCREEN_COLS + 1, 0xCD, 0x07);
    r.update();
    const std::string out(r.out.data(), r.last_bytes);
    EXPECT_EQ(out.find("\x1b(0") != std::string::npos, c.switched) << c.what;
    EXPECT_EQ(text_sent_in_graphics(out), "") << c.what;
    if (c.switched) {
      EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0")) << c.what;
    }
    expect_same_screen(r, c.what);
    vt_feed(&r.vt, "\x1b[20;1Hqx~");  // what comes after the ballot
    EXPECT_EQ(vt_cell(&r.vt, 19, 0).ch, U'q') << c.what;
    EXPECT_EQ(vt_cell(&r.vt, 19, 2).ch, U'~') << c.what;
    // An update whose last cells are the glyphs themselves, the cursor
    // hidden so that nothing is sent after them: still left in ASCII.
    r.shape = NOCURSOR;
    for (std::size_t k = 0; k < c.glyphs.size(); ++k)
      r.set(21 * SCREEN_COLS + 10 + static_cast<int>(k), c.glyphs[k], 0x1E);
    r.update();
    vt_feed(&r.vt, "\x1b[24;1Hqx~");
    EXPECT_EQ(vt_row_text(&r.vt, 23), "qx~") << c.what << " ending an update";
  }
}

TEST(RenderOracle, TooSmallNoteThenFullRepaint) {
  for (const Mode& m : MODES) {
    Rig r(&m, 30, 100);  // a larger terminal: the screen stands top left
    std::mt19937 rng(11);
    random_page(r, rng);
    r.update();
    const std::size_t n = render_too_small(&r.view, 70, 20, &m.mode, r.out.data());
    vt_feed(&r.vt, r.out.data(), n);
    EXPECT_TRUE(vt_find_text(&r.vt, "this one is 70 x 20.")) << vt_dump(&r.vt);
    r.update();
    expect_same_screen(r, "after the too-small note");
    for (int row = 0; row < 30; ++row) EXPECT_EQ(vt_cell(&r.vt, row, 90).ch, U' ');
  }
}

TEST(RenderOracle, RestoreLeavesDefaultsAndTheCursorInPlace) {
  Rig r(&MODES[0]);
  r.x = 1;
  r.y = 7;
  r.shape = NOCURSOR;
  r.update();
  const ScreenState last{r.cells, 1, 7, NOCURSOR, 0, nullptr};
  const std::size_t n = render_restore(&r.view, &last, &MODES[0].mode, r.out.data());
  vt_feed(&r.vt, r.out.data(), n);
  vt_feed(&r.vt, "x");
  const VtCell c = vt_cell(&r.vt, 6, 0);
  EXPECT_EQ(c.ch, U'x');
  EXPECT_TRUE(c.fg.is_default);
  EXPECT_TRUE(c.bg.is_default);
  EXPECT_TRUE(r.vt.cursor_visible);
}

}  // namespace

// ---- Each known terminal's profile ----
//
// What the renderer sends each terminal it tells apart, checked by what a
// terminal shows, not by the profile's switches: libvterm for every one,
// and the real GNU screen and tmux, which read the bytes and draw them
// again on a terminal attached to them.

namespace {

struct KnownTerminal {
  const char* name;
  TerminalVariables env;
};

const KnownTerminal KNOWN_TERMINALS[] = {
    {"an unknown xterm-alike", {.term = "xterm-256color"}},
    {"xterm", {.term = "xterm-256color", .xterm_version = "XTerm(379)"}},
    {"VTE", {.term = "xterm-256color", .vte_version = "7006"}},
    {"kitty", {.term = "xterm-kitty"}},
    {"foot", {.term = "foot-extra"}},
    {"WezTerm", {.term = "xterm-256color", .term_program = "WezTerm"}},
    {"the Linux console", {.term = "linux"}},
    {"Neovim's terminal", {.term = "xterm-256color", .nvim = "/run/nvim.sock"}},
    {"tmux", {.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0"}},
    {"GNU screen", {.term = "screen", .sty = "1.pts-0.host"}},
};

// A run of page changes, typing and clears, as the random sequences above;
// the bytes of every update are kept in *sent.
void play_updates(Rig& r, unsigned seed, int steps, std::string* sent) {
  std::mt19937 rng(seed);
  for (int step = 0; step < steps; ++step) {
    const auto kind = rng() % 4;
    if (kind == 0) {
      random_page(r, rng);
    } else if (kind <= 2) {
      const int n = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < n; ++k)
        r.set(static_cast<int>(rng() % SCREEN_CELLS), static_cast<unsigned char>(rng() % 256),
              static_cast<unsigned char>(rng() % 256));
    } else {
      for (int i = 0; i < SCREEN_CELLS; ++i) r.set(i, 0, 0);
    }
    r.x = 1 + static_cast<int>(rng() % SCREEN_COLS);
    r.y = 1 + static_cast<int>(rng() % SCREEN_ROWS);
    r.shape = static_cast<int>(rng() % 3);
    r.update();
    sent->append(r.out.data(), r.last_bytes);
    expect_same_screen(r, "step " + std::to_string(step));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(TerminalProfileOracle, EachKnownTerminalsBytesShowTheScreenInLibvterm) {
  for (const KnownTerminal& t : KNOWN_TERMINALS) {
    const Mode m{t.name, render_mode_for(&t.env)};
    Rig r(&m);
    std::string sent;
    play_updates(r, 20270104, 60, &sent);
    if (HasFailure()) return;
  }
}

// Whether a terminal attached to a multiplexer shows the cells: glyphs and
// the sixteen colours; a blank shows only its background.
bool attached_shows(const VtScreen& s, const unsigned char* cells, std::string* why) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char ch = cells[2 * (row * SCREEN_COLS + col)];
      const int attr = cells[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell c = vt_cell(&s, row, col);
      const bool blank = ch == 0 || ch == ' ';
      // A multiplexer may draw black as the terminal's default background.
      const bool bg_ok = shows_pc_colour(c.bg, (attr >> 4) & 7, XTERM_16) ||
                         ((attr & 0x70) == 0 && c.bg.is_default);
      bool ok = c.ch == expected_glyph(ch, XTERM_16) && bg_ok;
      if (!blank) ok = ok && shows_pc_colour(c.fg, attr & 0x0F, XTERM_16, c.bold);
      if (!ok) {
        *why = "cell " + std::to_string(row) + "," + std::to_string(col) + " should be 0x" +
               std::to_string(ch) + " in " + std::to_string(attr) + ", shows U+" +
               std::to_string(static_cast<unsigned long>(c.ch)) + " fg " +
               std::to_string(c.fg.index) + " bg " + std::to_string(c.bg.index);
        return false;
      }
    }
  return true;
}

// The updates' bytes played inside a real multiplexer, once the terminal
// attached to it has made its window 80 x 25; what that terminal shows
// must be the screen the updates ended on.
struct Multiplexer {
  const char* name;
  // Starts it detached, running `script`, with its files in `dir`.
  std::string (*start)(const std::string& dir, const std::string& script);
  // The command line of a terminal attached to it.
  std::vector<std::string> (*attach)(const std::string& dir);
  const char* stop;  // a shell command, run in `dir`
};

const Multiplexer MULTIPLEXERS[] = {
    {"GNU screen",
     [](const std::string& dir, const std::string& script) {
       return "cd '" + dir + "' && SCREENDIR='" + dir +
              "/s' LC_ALL=C.UTF-8 screen -U -d -m -S oracle -c /dev/null sh '" + script + "'";
     },
     [](const std::string& dir) {
       return std::vector<std::string>{"SCREENDIR=" + dir + "/s", "screen", "-U", "-r", "oracle"};
     },
     "SCREENDIR=\"$PWD/s\" screen -S oracle -X quit"},
    {"tmux",
     [](const std::string& dir, const std::string& script) {
       return "cd '" + dir + "' && env -u TMUX tmux -S '" + dir +
              "/t.sock' -f /dev/null new-session -d -s oracle -x 80 -y 25 -e LC_ALL=C.UTF-8 "
              "\"sh '" +
              script + "'\" \\; set -g status off";
     },
     [](const std::string& dir) {
       return std::vector<std::string>{"-u",     "TMUX", "tmux",  "-S", dir + "/t.sock",
                                       "attach", "-t",   "oracle"};
     },
     "env -u TMUX tmux -S t.sock kill-server"},
};

TEST(TerminalProfileOracle, RealMultiplexersShowWhatTheirProfilesAreSent) {
  for (const Multiplexer& mux : MULTIPLEXERS) {
    SCOPED_TRACE(mux.name);
    const KnownTerminal* known = nullptr;
    for (const KnownTerminal& t : KNOWN_TERMINALS)
      if (std::strcmp(t.name, mux.name) == 0) known = &t;
    ASSERT_NE(known, nullptr);
    const Mode m{mux.name, render_mode_for(&known->env)};
    Rig r(&m);
    std::string sent = "\x1b[?7l";  // autowrap off, as the terminal device starts it
    play_updates(r, 20270105, 40, &sent);
    // Ending on a page, not on a clear a blank terminal would match too.
    std::mt19937 rng(7);
    random_page(r, rng);
    r.update();
    sent.append(r.out.data(), r.last_bytes);

    char tmpl[] = "/tmp/ballot-mux-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    mkdir((dir + "/s").c_str(), 0700);
    std::ofstream(dir + "/bytes", std::ios::binary) << sent;
    // Raw, as the ballot sets its terminal; the bytes once the window has
    // its size and the go-ahead is there.
    std::ofstream(dir + "/play.sh") << "stty raw -echo\n"
                                       "while [ \"$(stty size)\" != '25 80' ] || [ ! -e go ]; do "
                                       "sleep 0.05; done\n"
                                       "cat bytes\nexec sleep 60\n";
    ASSERT_EQ(std::system(mux.start(dir, dir + "/play.sh").c_str()), 0)
        << "needs " << mux.name << " (tools/install-deps.sh test)";
    PtyRun viewer;
    PtyOptions opt;
    opt.path = "/usr/bin/env";
    opt.args = mux.attach(dir);
    opt.env = {"LC_ALL=C.UTF-8"};
    opt.cwd = dir.c_str();
    ASSERT_TRUE(pty_start(&viewer, opt)) << viewer.error;
    pty_pump(&viewer, 300);
    std::ofstream(dir + "/go") << "";
    std::string why;
    const bool shown = pty_wait_until(
        &viewer, [&](const VtScreen& s) { return attached_shows(s, r.cells, &why); }, 15000);
    EXPECT_TRUE(shown) << why << "\n" << pty_dump(&viewer);
    std::system(("cd '" + dir + "' && " + mux.stop + " >/dev/null 2>&1").c_str());
    pty_stop(&viewer);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

}  // namespace
