// The renderer's oracle: after any sequence of updates, what a real
// terminal emulator shows equals the emulated screen, cell for cell.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/cp437.h"
#include "console/render.h"
#include "console/video.h"
#include "tests/support/pc_colours.h"
#include "tests/support/vterm_screen.h"

namespace {

struct Mode {
  const char* name;
  RenderMode mode;
};

const Mode MODES[] = {
    {"16 colours", {false, false, false, false}},
    {"24-bit colour", {true, false, false, false}},
    {"raw code page 437", {false, true, false, false}},
    {"Linux console", {false, false, true, true}},
};

struct Rig {
  const Mode* m;
  TermView view;
  VtScreen vt;
  unsigned char cells[SCREEN_BYTES];
  int x = 1, y = 1, shape = NORMALCURSOR;
  std::vector<char> out = std::vector<char>(RENDER_BUFFER_BYTES);
  std::size_t last_bytes = 0;

  Rig(const Mode* mode, int rows = SCREEN_ROWS, int cols = SCREEN_COLS) : m(mode) {
    view.known = false;
    view.pen = -1;
    view.row = view.col = -1;
    view.shape = -1;
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      cells[2 * i] = ' ';
      cells[2 * i + 1] = 0x07;
    }
    // A code page 437 terminal takes every byte as one glyph.
    vt_open(&vt, rows, cols, !m->mode.cp437);
  }
  ~Rig() { vt_close(&vt); }

  void update() {
    const ScreenState next{cells, x, y, shape, 0};
    last_bytes = render_update(&view, &next, &m->mode, out.data());
    ASSERT_LE(last_bytes, RENDER_BUFFER_BYTES);
    vt_feed(&vt, out.data(), last_bytes);
  }
};

char32_t expected_glyph(unsigned char ch, const RenderMode& mode) {
  if (mode.cp437) {
    const unsigned char sent = cp437_stand_in(ch);
    return sent == 0 ? U' ' : static_cast<char32_t>(sent);
  }
  return ch == 0 ? U' ' : cp437_to_unicode(ch);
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
      bool ok = c.ch == expected_glyph(ch, r.m->mode) &&
                shows_pc_colour(c.bg, (attr >> 4) & 7, r.m->mode);
      if (!blank) {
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
  if (r.shape == NOCURSOR) {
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
    r.cells[2 * i] = ' ';
    r.cells[2 * i + 1] = static_cast<unsigned char>(rng() % 2 ? 0x07 : 0x08);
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
        r.cells[2 * i] = (rng() % 4) ? glyph : static_cast<unsigned char>(rng() % 256);
        r.cells[2 * i + 1] = (rng() % 8) ? attr : static_cast<unsigned char>(rng() % 256);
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
          r.cells[2 * i] = static_cast<unsigned char>(rng() % 256);
          r.cells[2 * i + 1] = static_cast<unsigned char>(rng() % 256);
        }
      } else if (kind == 3) {
        std::memset(r.cells, 0, sizeof r.cells);  // a clear in black on black
      }
      r.x = 1 + static_cast<int>(rng() % SCREEN_COLS);
      r.y = 1 + static_cast<int>(rng() % SCREEN_ROWS);
      r.shape = static_cast<int>(rng() % 3);
      r.update();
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
        r.cells[2 * i] = static_cast<unsigned char>(n & 0xFF);
        r.cells[2 * i + 1] = static_cast<unsigned char>(n >> 8);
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

TEST(RenderOracle, TooSmallNoteThenFullRepaint) {
  for (const Mode& m : MODES) {
    Rig r(&m, 30, 100);  // a larger terminal: the screen stands top left
    std::mt19937 rng(11);
    random_page(r, rng);
    r.update();
    const std::size_t n = render_too_small(&r.view, 70, 20, r.out.data());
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
  const ScreenState last{r.cells, 1, 7, NOCURSOR, 0};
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
