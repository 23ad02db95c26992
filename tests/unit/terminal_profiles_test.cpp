// Which terminals get which sequences, from the environment alone: the
// rules that pick a profile and adjust it. What each profile's sequences
// do on its terminal is checked by the terminals themselves
// (tests/terminal/render_oracle_test.cpp).
#include "console/terminal_profiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool same(const RenderMode& a, const RenderMode& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

RenderMode mode(TerminalVariables env) { return render_mode_for(&env); }

constexpr const char* XTERM = "XTerm(379)";

TEST(TerminalProfiles, ATerminalNotToldApartGetsOnlyTheCommonSequences) {
  EXPECT_TRUE(same(mode({.term = "xterm-256color"}), RenderMode{}));
  EXPECT_TRUE(same(mode({}), RenderMode{}));
}

// A multiplexer reads the ballot's output whatever terminal it runs in,
// and may have inherited that terminal's variables.
TEST(TerminalProfiles, AMultiplexerIsToldApartBeforeTheTerminalItRunsIn) {
  const RenderMode tmux = mode({.term = "tmux-256color", .tmux = "/t,1,0"});
  const RenderMode screen = mode({.term = "screen", .sty = "1.pts-0"});
  EXPECT_TRUE(
      same(mode({.term = "tmux-256color", .xterm_version = XTERM, .tmux = "/t,1,0"}), tmux));
  EXPECT_TRUE(same(mode({.term = "screen", .xterm_version = XTERM, .sty = "1.pts-0"}), screen));
  EXPECT_FALSE(same(mode({.term = "xterm", .xterm_version = XTERM}), screen));
}

TEST(TerminalProfiles, ColourAndCodePageVariablesAdjustAnyProfile) {
  for (const TerminalVariables& base :
       {TerminalVariables{.term = "xterm"},
        TerminalVariables{.term = "xterm", .xterm_version = XTERM},
        TerminalVariables{.term = "linux"}, TerminalVariables{.term = "xterm-kitty"}}) {
    SCOPED_TRACE(base.term + std::string(base.xterm_version ? " (xterm)" : ""));
    const RenderMode plain = mode(base);
    EXPECT_FALSE(plain.truecolor);
    EXPECT_FALSE(plain.monochrome);
    for (const char* colorterm : {"truecolor", "24bit"}) {
      TerminalVariables v = base;
      v.colorterm = colorterm;
      RenderMode want = plain;
      want.truecolor = true;
      EXPECT_TRUE(same(mode(v), want)) << colorterm;
    }
    // no-color.org: set and not empty; it wins over 24-bit colour.
    TerminalVariables no_color = base;
    no_color.colorterm = "truecolor";
    no_color.no_color = "1";
    RenderMode mono = plain;
    mono.monochrome = true;
    EXPECT_TRUE(same(mode(no_color), mono));
    no_color.no_color = "";
    EXPECT_TRUE(mode(no_color).truecolor);
    EXPECT_FALSE(mode(no_color).monochrome);
    // Raw code page 437 bytes have no room for the line-drawing set's
    // switches; the rest stays.
    TerminalVariables cp437 = base;
    cp437.cp437 = "1";
    RenderMode raw = plain;
    raw.cp437 = true;
    raw.line_drawing = false;
    EXPECT_TRUE(same(mode(cp437), raw));
  }
}

TEST(TerminalProfiles, TheLinuxConsoleGetsBoldForBrightAndItsOwnCursor) {
  const RenderMode m = mode({.term = "linux"});
  EXPECT_TRUE(m.bold_is_bright);
  EXPECT_TRUE(m.linux_cursor);
  EXPECT_FALSE(mode({.term = "xterm"}).bold_is_bright);
}

}  // namespace
