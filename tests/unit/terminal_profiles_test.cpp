// Which terminals get which sequences, from the environment alone.
#include "console/terminal_profiles.h"

#include <gtest/gtest.h>

namespace {

struct ProfileCase {
  const char* what;
  TerminalEnvironment env;
  bool repeat, erase, monochrome, truecolor, bold_is_bright;
};

TEST(TerminalProfiles, EachKnownTerminalGetsWhatItsDocumentationGives) {
  const ProfileCase cases[] = {
      {"an unknown xterm-alike (over SSH, say)",
       {.term = "xterm-256color"},
       false,
       false,
       false,
       false,
       false},
      {"xterm",
       {.term = "xterm-256color", .xterm_version = "XTerm(379)"},
       true,
       true,
       false,
       false,
       false},
      {"VTE", {.term = "xterm-256color", .vte_version = "7006"}, true, true, false, false, false},
      {"kitty", {.term = "xterm-kitty"}, true, true, false, false, false},
      {"foot", {.term = "foot-extra"}, true, true, false, false, false},
      {"WezTerm",
       {.term = "xterm-256color", .term_program = "WezTerm"},
       true,
       true,
       false,
       false,
       false},
      {"tmux inside xterm",
       {.term = "tmux-256color", .xterm_version = "XTerm(379)", .tmux = "/tmp/tmux-0/default"},
       true,
       true,
       false,
       false,
       false},
      {"GNU screen inside xterm",
       {.term = "screen", .xterm_version = "XTerm(379)", .sty = "123.pts-0"},
       false,
       false,
       false,
       false,
       false},
      {"the Linux console", {.term = "linux"}, false, true, false, false, true},
      {"Neovim's terminal",
       {.term = "xterm-256color", .nvim = "/run/nvim.sock"},
       true,
       true,
       false,
       false,
       false},
      {"24-bit colour",
       {.term = "xterm", .colorterm = "truecolor"},
       false,
       false,
       false,
       true,
       false},
      {"NO_COLOR",
       {.term = "xterm", .colorterm = "truecolor", .no_color = "1"},
       false,
       false,
       true,
       false,
       false},
      {"NO_COLOR set empty counts as unset",
       {.term = "xterm", .no_color = ""},
       false,
       false,
       false,
       false,
       false},
  };
  for (const ProfileCase& c : cases) {
    const RenderMode m = render_mode_for(&c.env);
    EXPECT_EQ(m.repeat, c.repeat) << c.what;
    EXPECT_EQ(m.erase_chars, c.erase) << c.what;
    EXPECT_EQ(m.monochrome, c.monochrome) << c.what;
    EXPECT_EQ(m.truecolor, c.truecolor) << c.what;
    EXPECT_EQ(m.bold_is_bright, c.bold_is_bright) << c.what;
  }
}

}  // namespace
