// What the terminal the ballot runs in understands: from its answers when
// it is asked who it is, else from its environment.
//
// The common sequences work everywhere; repeat (CSI n b), erase characters
// (CSI n X), moves along one axis and the line-drawing set only where a
// terminal is known to have them. A terminal that can't be told apart
// gets none of them.
#pragma once

#include "console/render.h"

// The environment variables that tell terminals apart and choose the
// colours; nullptr where unset. They are a first hint: they don't cross
// SSH, a board or the web bridge.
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

// What the terminal said when asked who it is: its name and version
// (XTVERSION, CSI > q) and its secondary device attributes (CSI > c).
struct TerminalAnswers {
  const char* name = nullptr;         // nullptr: no answer (yet)
  long attributes[3] = {-1, -1, -1};  // kind ; version ; 0, -1 where not given
  bool attributes_given = false;      // an answer to CSI > c came
};

// The questions, sent together (their answers come as input).
constexpr char TERMINAL_IDENTITY_QUERY[] = "\x1b[>q\x1b[>c";

// Whether a terminal of this TERM can be asked: false for those that
// answer neither question or would show it (see the table's notes).
bool terminal_can_answer(const char* term);

RenderMode render_mode_for(const TerminalVariables* env, const TerminalAnswers* answers = nullptr);

// The name of the profile chosen, nullptr for a terminal not told apart.
const char* terminal_profile_name(const TerminalVariables* env,
                                  const TerminalAnswers* answers = nullptr);
