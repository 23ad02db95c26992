// The terminals the benchmarks render for, each in 16 colours and 24-bit
// colour: one that can't be told apart, which gets no new sequences;
// xterm (as VTE and tmux), which erases characters, repeats ASCII ones
// and draws lines in the DEC special graphics set; kitty (as foot and
// WezTerm), which repeats any glyph. Both move to a column or row alone.
#pragma once

#include "console/render.h"

struct BenchMode {
  const char* name;
  RenderMode mode;
};

inline const BenchMode BENCH_MODES[] = {
    {"unknown_16colour", {}},
    {"xterm_16colour",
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
      .repeat_ascii_only = true,
      .erase_chars = true,
      .axis_moves = true,
      .line_drawing = true}},
    {"kitty_24bit", {.truecolor = true, .repeat = true, .erase_chars = true, .axis_moves = true}},
};
