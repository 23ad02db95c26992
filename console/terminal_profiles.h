// What the terminal the ballot runs in understands, from its environment.
//
// The common sequences work everywhere; repeat (CSI n b) and erase
// characters (CSI n X) only where a terminal is known to have them. A
// terminal that can't be told apart gets neither.
#pragma once

#include "console/render.h"

// The environment variables that tell terminals apart and choose the
// colours; nullptr where unset.
struct TerminalVariables {
  const char* term = nullptr;           // TERM
  const char* colorterm = nullptr;      // COLORTERM
  const char* term_program = nullptr;   // TERM_PROGRAM
  const char* vte_version = nullptr;    // VTE_VERSION
  const char* xterm_version = nullptr;  // XTERM_VERSION
  const char* tmux = nullptr;           // TMUX
  const char* sty = nullptr;            // STY (GNU screen)
  const char* nvim = nullptr;           // NVIM (Neovim's terminal)
  const char* cp437 = nullptr;          // BALLOT_CP437
  const char* no_color = nullptr;       // NO_COLOR
};

RenderMode render_mode_for(const TerminalVariables* env);
