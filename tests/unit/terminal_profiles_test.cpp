// Which terminals get which sequences, from the environment alone: the
// rules that pick a profile and adjust it. What each profile's sequences
// do on its terminal is checked by the terminals themselves
// (tests/terminal/render_oracle_test.cpp).
#include "console/terminal_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "console/key_decoder.h"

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

// The switches a mode has on, one letter each: R repeat, A ... of ASCII
// only, E erase characters, G moves to a column or a row alone, L lines in
// the DEC special graphics set.
std::string switches(const RenderMode& m) {
  std::string s;
  if (m.repeat) s += 'R';
  if (m.repeat_ascii_only) s += 'A';
  if (m.erase_chars) s += 'E';
  if (m.axis_moves) s += 'G';
  if (m.line_drawing) s += 'L';
  if (m.truecolor) s += 'T';
  return s;
}

// What each terminal sent back, byte for byte, to the start-up's
// questions (CSI > q, CSI > c, and CSI c to see the end), run here: xterm
// 379 under Xvfb, tmux 3.3a, GNU screen 4.09, libvterm 0.1.4, the page's
// xterm.js 6.0.0 in headless Chromium; the rest as their documentation
// gives the answer.
struct AnswerCase {
  const char* terminal;
  std::string_view answer;
  const char* profile;  // nullptr: not told apart
  const char* want;
};

const AnswerCase ANSWERS[] = {
    {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "xterm", "REGL"},
    {"tmux", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c", "tmux", "RAEGL"},
    {"GNU screen", "\x1b[>83;40900;0c\x1b[?1;2c", "GNU screen", ""},
    {"libvterm", "\x1b[>0;100;0c\x1b[?1;2c", "libvterm", "REGL"},
    {"xterm.js", "\x1b[>0;276;0c\x1b[?1;2c", "xterm.js", "REGL"},
    {"kitty (documented)", "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c", "kitty", "REG"},
    {"foot (documented)", "\x1bP>|foot(1.13.1)\x1b\\\x1b[>1;11301;0c", "foot", "REG"},
    {"WezTerm (documented)", "\x1bP>|WezTerm 20230712-072601-f4abf8fd\x1b\\", "WezTerm", "REG"},
    {"VTE (documented)", "\x1b[>65;7200;1c", "VTE", "RAEGL"},
    {"iTerm2 (documented)", "\x1bP>|iTerm2 3.4.19\x1b\\\x1b[>0;95;0c", "iTerm2", "EGL"},
    {"mintty (documented)", "\x1bP>|mintty 3.6.1\x1b\\\x1b[>77;30601;0c", "mintty", "EGL"},
    // A name it doesn't know falls back on the attributes, then on
    // the environment.
    {"an unknown name, xterm's attributes", "\x1bP>|Konsole 23.08\x1b\\\x1b[>41;0;0c", "xterm",
     "REGL"},
    {"the Linux console, an old VT100: silence", "", nullptr, ""},
    {"a terminal that answers only CSI c", "\x1b[?6c", nullptr, ""},
    {"a DA2 of a kind that says nothing", "\x1b[>1;115;0c", nullptr, ""},
    // The answer cut in two reads, and the string ended by BEL.
    {"an answer ended by BEL", "\x1bP>|XTerm(379)\x07", "xterm", "REGL"},
};

// The answers read as the device reads them: through the key decoder.
TerminalAnswers decode_answers(std::string_view bytes, KeyDecoder* d, int* keys) {
  TerminalAnswers a;
  key_decoder_init(d);
  *keys = 0;
  for (const char ch : bytes) {
    KeyEvents ev{{}, 0};
    key_decoder_feed(d, static_cast<unsigned char>(ch), &ev);
    for (int i = 0; i < ev.count; ++i) {
      if (ev.code[i] == KEY_REPLY_TERMINAL_NAME) {
        a.name = d->terminal_name;
      } else if (ev.code[i] == KEY_REPLY_DEVICE_ATTRIBUTES) {
        for (int k = 0; k < 3; ++k) a.attributes[k] = d->device_attributes[k];
        a.attributes_given = true;
      } else {
        ++*keys;
      }
    }
  }
  KeyEvents late{{}, 0};
  key_decoder_timeout(d, &late);
  *keys += late.count;
  return a;
}

TEST(TerminalProfiles, EachTerminalIsKnownByItsRecordedAnswer) {
  // Over SSH: no variable but TERM.
  const TerminalVariables ssh{.term = "xterm-256color"};
  for (const AnswerCase& c : ANSWERS) {
    KeyDecoder d;
    int keys = 0;
    const TerminalAnswers a = decode_answers(c.answer, &d, &keys);
    EXPECT_EQ(keys, 0) << c.terminal << ": an answer came through as typing";
    const char* name = terminal_profile_name(&ssh, &a);
    EXPECT_STREQ(name, c.profile) << c.terminal;
    EXPECT_EQ(switches(render_mode_for(&ssh, &a)), c.want) << c.terminal;
  }
}

TEST(TerminalProfiles, AnAnswerOutweighsTheVariablesAndSilenceKeepsThem) {
  KeyDecoder d;
  int keys = 0;
  // tmux started from an xterm: its variables say xterm, and tmux answers.
  const TerminalVariables in_tmux{.term = "tmux-256color", .xterm_version = "XTerm(379)"};
  const TerminalAnswers tmux = decode_answers("\x1bP>|tmux 3.3a\x1b\\", &d, &keys);
  EXPECT_STREQ(terminal_profile_name(&in_tmux, &tmux), "tmux");
  EXPECT_STREQ(terminal_profile_name(&in_tmux, nullptr), "xterm");
  const TerminalVariables kitty{.term = "xterm-kitty", .colorterm = "truecolor"};
  const TerminalAnswers silence;
  EXPECT_EQ(switches(render_mode_for(&kitty, &silence)), "REGT");
  // A long name is cut to its room, not written past it.
  const std::string long_name = "\x1bP>|XTerm(" + std::string(200, '9') + ")\x1b\\";
  const TerminalAnswers cut = decode_answers(long_name, &d, &keys);
  EXPECT_EQ(keys, 0);
  ASSERT_NE(cut.name, nullptr);
  EXPECT_EQ(std::string(cut.name).size(), KEY_TERMINAL_NAME_MAX - 1);
  EXPECT_STREQ(terminal_profile_name(&kitty, &cut), "xterm");
}

TEST(TerminalProfiles, OnlyTerminalsThatCanAnswerAreAsked) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "xterm-kitty", "foot"})
    EXPECT_TRUE(terminal_can_answer(term)) << term;
  for (const char* term :
       {"linux", "linux-16color", "vt52", "ansi", "ansi.sys", "pcansi", "cons25"})
    EXPECT_FALSE(terminal_can_answer(term)) << term;
}

}  // namespace
