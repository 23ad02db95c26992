#include "console/terminal_profiles.h"

#include <cstring>

namespace {

enum Variable { TERM, TERM_PROGRAM, VTE_VERSION, XTERM_VERSION, TMUX, STY, NVIM };

// How a terminal shows itself: a variable that is set (value nullptr), or
// one whose value starts with `value`.
struct TerminalProfile {
  const char* name;
  Variable variable;
  const char* value;
  bool repeat;  // CSI n b
  bool repeat_ascii_only;
  bool erase_chars;   // CSI n X, CSI K
  bool axis_moves;    // CSI n d, CSI n G; the row kept at the last column
  bool line_drawing;  // ESC ( 0, the DEC special graphics set
};

// In order: a multiplexer first, since it reads the ballot's output
// whatever terminal it runs in, and it may have inherited that terminal's
// variables. Each entry as the terminal's own documentation gives it.
constexpr TerminalProfile PROFILES[] = {
    // GNU screen documents ECH but not REP; a REP would be lost.
    {"GNU screen", STY, nullptr, false, false, false, false, false},
    // tmux's input parser handles both, but repeats only an ASCII
    // character (and only up to the end of the line): seen in tmux 3.3a.
    {"tmux", TMUX, nullptr, true, true, true, true, true},
    // console_codes(4): ECH is there, REP is not.
    {"Linux console", TERM, "linux", false, false, true, true, false},
    {"foot", TERM, "foot", true, false, true, true, false},
    {"kitty", TERM, "xterm-kitty", true, false, true, true, false},
    {"WezTerm", TERM_PROGRAM, "WezTerm", true, false, true, true, false},
    // VTE's terminfo entry has both; its REP is said to be partial, so
    // it is given ASCII alone, which every REP repeats.
    {"VTE", VTE_VERSION, nullptr, true, true, true, true, true},
    // xterm's ctlseqs: CSI Ps b (REP) and CSI Ps X (ECH); its REP repeats
    // only a character below 256.
    {"xterm", XTERM_VERSION, nullptr, true, true, true, true, true},
    // Neovim's terminal is libvterm, which handles both.
    {"libvterm", NVIM, nullptr, true, false, true, true, true},
};

const char* value_of(const TerminalVariables* env, Variable v) {
  switch (v) {
    case TERM:
      return env->term;
    case TERM_PROGRAM:
      return env->term_program;
    case VTE_VERSION:
      return env->vte_version;
    case XTERM_VERSION:
      return env->xterm_version;
    case TMUX:
      return env->tmux;
    case STY:
      return env->sty;
    case NVIM:
      return env->nvim;
  }
  return nullptr;
}

bool set(const char* s) { return s != nullptr && *s != '\0'; }

bool is(const char* s, const char* value) { return s != nullptr && std::strcmp(s, value) == 0; }

const TerminalProfile* profile_of(const TerminalVariables* env) {
  for (const TerminalProfile& p : PROFILES) {
    const char* s = value_of(env, p.variable);
    if (!set(s)) continue;
    if (p.value == nullptr || std::strncmp(s, p.value, std::strlen(p.value)) == 0) return &p;
  }
  return nullptr;
}

}  // namespace

RenderMode render_mode_for(const TerminalVariables* env) {
  RenderMode m{};
  const bool linux_console = is(env->term, "linux");
  // no-color.org: set and not empty.
  m.monochrome = set(env->no_color);
  m.truecolor = !m.monochrome && (is(env->colorterm, "truecolor") || is(env->colorterm, "24bit"));
  m.cp437 = is(env->cp437, "1");
  m.bold_is_bright = linux_console;
  m.linux_cursor = linux_console;
  if (const TerminalProfile* p = profile_of(env)) {
    m.repeat = p->repeat;
    m.repeat_ascii_only = p->repeat_ascii_only;
    m.erase_chars = p->erase_chars;
    m.axis_moves = p->axis_moves;
    m.line_drawing = p->line_drawing && !m.cp437;
  }
  return m;
}
