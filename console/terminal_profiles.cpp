#include "console/terminal_profiles.h"

#include <cstring>

namespace {

enum Variable { NONE, TERM, TERM_PROGRAM, VTE_VERSION, XTERM_VERSION, TMUX, STY, NVIM };

// What a terminal takes beyond the common sequences.
struct Takes {
  bool repeat;  // CSI n b
  bool repeat_ascii_only;
  bool erase_chars;   // CSI n X, CSI K
  bool axis_moves;    // CSI n d, CSI n G; the row kept at the last column
  bool line_drawing;  // ESC ( 0, the DEC special graphics set
};

constexpr Takes NOTHING_NEW = {false, false, false, false, false};
constexpr Takes ALL_OF_IT = {true, false, true, true, true};
constexpr Takes ASCII_REPEAT = {true, true, true, true, true};
constexpr Takes NO_LINE_DRAWING = {true, false, true, true, false};
constexpr Takes NO_REPEAT = {false, false, true, true, true};

// A terminal, what it takes, and how it is known: by its answer to
// XTVERSION (its text starts with `name_answer`), by its answer to CSI > c
// (kind `attributes_kind`, and version `attributes_version` where that is
// what tells it apart; -1 for any), or by a variable that is set (value
// nullptr) or starts with `value`. An answer is the better sign: the
// variables don't cross SSH, a board or the web bridge. Each entry as the
// terminal answered here or as its own documentation gives it.
struct TerminalProfile {
  const char* name;
  Takes takes;
  const char* name_answer;
  long attributes_kind;
  long attributes_version;
  Variable variable;
  const char* value;
};

// In order: a multiplexer first, since it reads the ballot's output
// whatever terminal it runs in (and answers for itself), and it may have
// inherited that terminal's variables.
constexpr TerminalProfile PROFILES[] = {
    // GNU screen documents ECH but not REP; a REP would be lost. Screen
    // 4.09 answered CSI > 83 ; 40900 ; 0 c (83 is 'S') and nothing to
    // XTVERSION.
    {"GNU screen", NOTHING_NEW, nullptr, 83, -1, STY, nullptr},
    // tmux's input parser handles both, but repeats only an ASCII
    // character (and only up to the end of the line): seen in tmux 3.3a,
    // which answered DCS > | tmux 3.3a ST and CSI > 84 ; 0 ; 0 c (84 is
    // 'T').
    {"tmux", ASCII_REPEAT, "tmux ", 84, -1, TMUX, nullptr},
    // console_codes(4): ECH is there, REP is not; the console answers
    // only ESC [ c (with ESC [ ? 6 c), so it is never asked.
    {"Linux console", {false, false, true, true, false}, nullptr, -1, -1, TERM, "linux"},
    // foot's changelog (1.11): XTVERSION answers "foot(version)".
    {"foot", NO_LINE_DRAWING, "foot(", -1, -1, TERM, "foot"},
    // kitty's protocol extensions page: XTVERSION answers
    // "kitty(version)".
    {"kitty", NO_LINE_DRAWING, "kitty(", -1, -1, TERM, "xterm-kitty"},
    // WezTerm's escape sequence docs: XTVERSION answers "WezTerm version".
    {"WezTerm", NO_LINE_DRAWING, "WezTerm ", -1, -1, TERM_PROGRAM, "WezTerm"},
    // VTE's terminfo entry has both; its REP is said to be partial, so it
    // is given ASCII alone, which every REP repeats. VTE answers
    // CSI > 65 ; version ; 1 c (its source, vteseq.cc).
    {"VTE", ASCII_REPEAT, "VTE(", 65, -1, VTE_VERSION, nullptr},
    // iTerm2's documentation: XTVERSION answers "iTerm2 version"; it
    // documents ECH and the line-drawing set, not REP.
    {"iTerm2", NO_REPEAT, "iTerm2 ", -1, -1, TERM_PROGRAM, "iTerm.app"},
    // mintty's control sequences wiki: XTVERSION answers "mintty version",
    // CSI > c answers 77 ('M'); ECH and the line-drawing set, REP not
    // documented.
    {"mintty", NO_REPEAT, "mintty ", 77, -1, TERM_PROGRAM, "mintty"},
    // xterm's ctlseqs: CSI Ps b (REP) and CSI Ps X (ECH). XTerm(379)
    // answered DCS > | XTerm(379) ST and CSI > 41 ; 379 ; 0 c (41: the
    // VT420 it is by default), and its screen, printed (CSI i), showed
    // REP repeating a block, a shade, a line of the special graphics set
    // and an accented letter alike.
    {"xterm", ALL_OF_IT, "XTerm(", 41, -1, XTERM_VERSION, nullptr},
    // The web page's xterm.js (6.0.0, in Chromium) answered nothing to
    // XTVERSION and CSI > 0 ; 276 ; 0 c; it repeated a block and a line
    // glyph of the special graphics set, erased, and moved by column.
    {"xterm.js", ALL_OF_IT, nullptr, 0, 276, NONE, nullptr},
    // libvterm (0.1.4) answered CSI > 0 ; 100 ; 0 c and nothing to
    // XTVERSION; Neovim's terminal is libvterm. It handles REP and ECH.
    {"libvterm", ALL_OF_IT, nullptr, 0, 100, NVIM, nullptr},
};

// Terminals that answer neither question, or would show it: the Linux
// console (console_codes(4), above), the VT52 (no CSI at all), and the
// consoles that know ANSI.SYS's sequences and no more.
constexpr const char* NO_ANSWERS[] = {"linux", "vt52", "ansi", "pcansi", "cons25", "sun"};

const char* value_of(const TerminalVariables* env, Variable v) {
  switch (v) {
    case NONE:
      return nullptr;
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

bool starts(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

const TerminalProfile* by_name(const char* answer) {
  for (const TerminalProfile& p : PROFILES)
    if (p.name_answer != nullptr && starts(answer, p.name_answer)) return &p;
  return nullptr;
}

const TerminalProfile* by_attributes(const long* a) {
  for (const TerminalProfile& p : PROFILES)
    if (p.attributes_kind >= 0 && a[0] == p.attributes_kind &&
        (p.attributes_version < 0 || a[1] == p.attributes_version))
      return &p;
  return nullptr;
}

const TerminalProfile* by_variables(const TerminalVariables* env) {
  for (const TerminalProfile& p : PROFILES) {
    const char* s = value_of(env, p.variable);
    if (!set(s)) continue;
    if (p.value == nullptr || starts(s, p.value)) return &p;
  }
  return nullptr;
}

const TerminalProfile* profile_of(const TerminalVariables* env, const TerminalAnswers* answers) {
  if (answers != nullptr) {
    if (const TerminalProfile* p = by_name(answers->name)) return p;
    if (answers->attributes_given)
      if (const TerminalProfile* p = by_attributes(answers->attributes)) return p;
  }
  return by_variables(env);
}

}  // namespace

bool terminal_can_answer(const char* term) {
  for (const char* t : NO_ANSWERS)
    if (starts(term, t)) return false;
  return true;
}

const char* terminal_profile_name(const TerminalVariables* env, const TerminalAnswers* answers) {
  const TerminalProfile* p = profile_of(env, answers);
  return p != nullptr ? p->name : nullptr;
}

RenderMode render_mode_for(const TerminalVariables* env, const TerminalAnswers* answers) {
  RenderMode m{};
  const bool linux_console = is(env->term, "linux");
  // no-color.org: set and not empty.
  m.monochrome = set(env->no_color);
  m.truecolor = !m.monochrome && (is(env->colorterm, "truecolor") || is(env->colorterm, "24bit"));
  m.cp437 = is(env->cp437, "1");
  m.bold_is_bright = linux_console;
  m.linux_cursor = linux_console;
  if (const TerminalProfile* p = profile_of(env, answers)) {
    m.repeat = p->takes.repeat;
    m.repeat_ascii_only = p->takes.repeat_ascii_only;
    m.erase_chars = p->takes.erase_chars;
    m.axis_moves = p->takes.axis_moves;
    m.line_drawing = p->takes.line_drawing && !m.cp437;
  }
  return m;
}
