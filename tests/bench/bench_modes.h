// The terminals the benchmarks render for: what an unknown terminal gets
// and what a terminal with repeat and erase-character gets (xterm), each in
// 16 colours and 24-bit colour.
#pragma once

#include "console/render.h"

struct BenchMode {
  const char* name;
  RenderMode mode;
};

inline const BenchMode BENCH_MODES[] = {
    {"unknown_16colour", {}},
    {"xterm_16colour", {.repeat = true, .erase_chars = true}},
    {"unknown_24bit", {.truecolor = true}},
    {"xterm_24bit", {.truecolor = true, .repeat = true, .erase_chars = true}},
};
