// The terminals the benchmarks render for, each in 16 colours and 24-bit
// colour: one that can't be told apart, which gets no new sequences;
// xterm (as xterm.js and libvterm), which erases characters, repeats any
// glyph and draws lines in the DEC special graphics set; tmux (as VTE),
// the same but repeating ASCII glyphs alone; kitty (as foot and WezTerm),
// which repeats any glyph and has no line-drawing set (all of them move to
// a column or row alone); and a board's caller, which gets what ANSI.SYS
// knew.
#pragma once

#include "console/render.h"

struct BenchMode {
  const char* name;
  RenderMode mode;
};

inline const BenchMode BENCH_MODES[] = {
    {"unknown_16colour", {}},
    {"xterm_16colour",
     {.repeat = true, .erase_chars = true, .axis_moves = true, .line_drawing = true}},
    {"tmux_16colour",
     {.repeat = true,
      .repeat_ascii_only = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"kitty_16colour", {.repeat = true, .erase_chars = true, .axis_moves = true}},
    {"unknown_24bit", {.truecolor = true}},
    {"xterm_24bit",
     {.truecolor = true,
      .repeat = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"tmux_24bit",
     {.truecolor = true,
      .repeat = true,
      .repeat_ascii_only = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"kitty_24bit", {.truecolor = true, .repeat = true, .erase_chars = true, .axis_moves = true}},
    {"door_ansi_sys", ANSI_SYS_PROFILE},
};
