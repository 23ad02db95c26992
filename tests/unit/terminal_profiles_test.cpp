// Which terminals get which sequences, from the environment alone.
#include "console/terminal_profiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The switches a mode has on, one letter each: R repeat, A ... of ASCII
// only, E erase characters, G moves to a column or a row alone, L lines in
// the DEC special graphics set, M monochrome, T 24-bit colour, B bold for
// bright.
std::string switches(const RenderMode& m) {
  std::string s;
  if (m.repeat) s += 'R';
  if (m.repeat_ascii_only) s += 'A';
  if (m.erase_chars) s += 'E';
  if (m.axis_moves) s += 'G';
  if (m.line_drawing) s += 'L';
  if (m.monochrome) s += 'M';
  if (m.truecolor) s += 'T';
  if (m.bold_is_bright) s += 'B';
  return s;
}

struct ProfileCase {
  const char* what;
  TerminalVariables env;
  const char* want;
};

TEST(TerminalProfiles, EachKnownTerminalGetsWhatItsDocumentationGives) {
  constexpr const char* XTERM = "XTerm(379)";
  const ProfileCase cases[] = {
      {"an unknown xterm-alike (over SSH, say)", {.term = "xterm-256color"}, ""},
      {"xterm", {.term = "xterm-256color", .xterm_version = XTERM}, "RAEGL"},
      {"VTE", {.term = "xterm-256color", .vte_version = "7006"}, "RAEGL"},
      {"kitty", {.term = "xterm-kitty"}, "REG"},
      {"foot", {.term = "foot-extra"}, "REG"},
      {"WezTerm", {.term = "xterm-256color", .term_program = "WezTerm"}, "REG"},
      {"tmux in xterm",
       {.term = "tmux-256color", .xterm_version = XTERM, .tmux = "/t,1,0"},
       "RAEGL"},
      {"GNU screen in xterm", {.term = "screen", .xterm_version = XTERM, .sty = "1.pts-0"}, ""},
      {"the Linux console", {.term = "linux"}, "EGB"},
      {"Neovim's terminal", {.term = "xterm-256color", .nvim = "/run/nvim.sock"}, "REGL"},
      {"24-bit colour", {.term = "xterm", .colorterm = "truecolor"}, "T"},
      {"24bit", {.term = "xterm", .colorterm = "24bit"}, "T"},
      {"NO_COLOR", {.term = "xterm", .colorterm = "truecolor", .no_color = "1"}, "M"},
      {"NO_COLOR set empty counts as unset", {.term = "xterm", .no_color = ""}, ""},
      // Raw code page 437 bytes have no room for the set's switches.
      {"xterm sent code page 437", {.term = "xterm", .xterm_version = XTERM, .cp437 = "1"}, "RAEG"},
  };
  for (const ProfileCase& c : cases) EXPECT_EQ(switches(render_mode_for(&c.env)), c.want) << c.what;
}

}  // namespace
