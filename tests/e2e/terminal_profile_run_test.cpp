// Whole runs on terminals known to repeat and erase characters (xterm
// repeats only ASCII, kitty any glyph): every page and form still shows
// exactly, cell for cell.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

// From the handle prompt: a handle, both category pages, the disclaimer.
void handle_to_first_section(PtyRun* run, const RenderMode& colours = XTERM_16) {
  pty_send(run, "Zoe\r");
  ASSERT_TRUE(wait_page(run, "TOPICS1", colours));
  pty_send(run, KEY_DOWN);
  ASSERT_TRUE(wait_page(run, "TOPICS2", colours));
  pty_send(run, "\r");
  ASSERT_TRUE(wait_page(run, "DISCLAIMER", colours));
  pty_send(run, " ");
}

// A terminal as the run meets it: its variables, and its answers when
// asked who it is (empty: libvterm's own, which say libvterm).
struct Terminal {
  const char* name;
  std::vector<std::string> env;
  const char* answer_name;
  const char* answer_attributes;
  RenderMode colours;
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class TerminalProfileRun : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalProfileRun, EveryPageShowsOnATerminalThatRepeatsAndErases) {
  TempDir dir;
  PtyRun run;
  const RenderMode& colours = GetParam().colours;
  PtyOptions opt = ballot_options(dir, TEST_SETTINGS, {}, GetParam().env);
  opt.answer_name = GetParam().answer_name;
  opt.answer_attributes = GetParam().answer_attributes;
  ASSERT_TRUE(pty_start(&run, opt)) << run.error;
  ASSERT_TRUE(wait_page(&run, "OPEN", colours));
  pty_send(&run, " ");
  ASSERT_TRUE(wait_page(&run, "INTRO", colours));
  pty_send(&run, " ");
  ASSERT_TRUE(pty_wait_text(&run, "[.........]", E2E_WAIT_MS)) << pty_dump(&run);
  handle_to_first_section(&run, colours);
  for (int s = 1; s <= 5; ++s) {
    const std::string intro = "_" + std::to_string(s) + "A", form = "_" + std::to_string(s) + "B";
    ASSERT_TRUE(wait_page(&run, intro.c_str(), colours));
    pty_send(&run, " ");
    ASSERT_TRUE(wait_page(&run, form.c_str(), colours));
    for (int f = 0; f < 10; ++f) pty_send(&run, "Alias " + std::to_string(f) + "\r");
  }
  ASSERT_TRUE(pty_wait_text(&run, "Press a key..", E2E_WAIT_MS)) << pty_dump(&run);
  pty_send(&run, " ");
  for (const char* name : {"MEMLIST", "THANKS", "CLOSE"}) {
    ASSERT_TRUE(wait_page(&run, name, colours));
    pty_send(&run, " ");
  }
  ASSERT_TRUE(pty_wait_text(&run, "Now upload ", E2E_WAIT_MS)) << pty_dump(&run);
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(dir.exists("Zoe.DAT"));
}

// xterm 379's answers, recorded under Xvfb (tests/unit/terminal_profiles_test.cpp).
constexpr char XTERM_NAME[] = "\x1bP>|XTerm(379)\x1b\\";
constexpr char XTERM_ATTRIBUTES[] = "\x1b[>41;379;0c";
constexpr RenderMode TRUECOLOR = {.truecolor = true};
// Attributes that tell nothing apart (Konsole's): the variables decide.
constexpr char UNTOLD[] = "\x1b[>1;115;0c";

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalProfileRun,
    ::testing::Values(
        Terminal{"xterm", {}, XTERM_NAME, XTERM_ATTRIBUTES, XTERM_16},
        Terminal{"xterm_24bit", {"COLORTERM=truecolor"}, XTERM_NAME, XTERM_ATTRIBUTES, TRUECOLOR},
        Terminal{"tmux", {}, "\x1bP>|tmux 3.3a\x1b\\", "\x1b[>84;0;0c", XTERM_16},
        Terminal{"screen", {}, "", "\x1b[>83;40900;0c", XTERM_16},
        Terminal{"libvterm", {}, "", "", XTERM_16},
        Terminal{"kitty", {"TERM=xterm-kitty"}, "", UNTOLD, XTERM_16},
        Terminal{"kitty_24bit", {"TERM=xterm-kitty", "COLORTERM=truecolor"}, "", UNTOLD, TRUECOLOR},
        Terminal{"unknown", {}, "", UNTOLD, XTERM_16}),
    [](const ::testing::TestParamInfo<Terminal>& i) { return std::string(i.param.name); });

// Over SSH nothing but TERM tells the terminal apart: asked, it says who
// it is, and gets the lines and the repeats; one whose answer says
// nothing gets neither. Either way every screen shows exactly, and the
// answers typed at the handle prompt (a paste of them, say) leave it empty.
TEST(TerminalAskedWhoItIs, AnXtermAnswerBringsLineDrawingAndRepeatWithNoVariableSet) {
  const struct {
    const char* what;
    const char* name;
    const char* attributes;
    bool cheap;
  } cases[] = {
      {"xterm's answers", XTERM_NAME, XTERM_ATTRIBUTES, true},
      {"an answer that tells nothing apart", "", "\x1b[>1;115;0c", false},
  };
  const std::regex repeat("\x1b\\[[0-9]*b");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PtyRun run;
    PtyOptions opt = ballot_options(dir, TEST_SETTINGS);
    opt.answer_name = c.name;
    opt.answer_attributes = c.attributes;
    opt.keep_bytes = true;
    ASSERT_TRUE(pty_start(&run, opt)) << run.error;
    ASSERT_TRUE(wait_page(&run, "OPEN"));
    pty_send(&run, "  ");
    ASSERT_TRUE(wait_shows_at(&run, handle_screen(""), 12, 34, "handle prompt"));
    pty_send(&run, std::string(XTERM_NAME) + XTERM_ATTRIBUTES);
    ASSERT_TRUE(pty_wait_quiet(&run, 200, E2E_WAIT_MS));
    ASSERT_TRUE(wait_shows_at(&run, handle_screen(""), 12, 34, "the answers typed"));
    handle_to_first_section(&run);
    ASSERT_TRUE(wait_page(&run, "_1A"));
    EXPECT_EQ(run.bytes.find("\x1b(0") != std::string::npos, c.cheap);
    EXPECT_EQ(std::regex_search(run.bytes, repeat), c.cheap);
    // Back to ASCII after every update: nothing is left drawn in lines.
    EXPECT_EQ(run.bytes.rfind("\x1b(0") < run.bytes.rfind("\x1b(B") ||
                  run.bytes.find("\x1b(0") == std::string::npos,
              true);
  }
}

}  // namespace
