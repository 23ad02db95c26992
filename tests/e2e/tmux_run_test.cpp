// The ballot inside a real tmux, which it tells apart by TMUX and sends
// repeats, erases, moves to a column or row alone and lines in the DEC
// special graphics set: every page the run shows must be in tmux's own
// copy of the pane, glyph for glyph and colour for colour, and on the
// terminal of a voter attached to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

struct Tmux {
  std::string socket;
  std::string run(const std::string& args) const {
    std::string out;
    // Whatever tmux the tests may run in is not this one.
    FILE* p = popen(("env -u TMUX tmux -S '" + socket + "' " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  ~Tmux() { run("kill-server"); }
};

std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    rows.push_back(text.substr(at, nl - at));
  return rows;
}

// tmux's copy of the pane read into libvterm: -e gives each cell's colours
// and brackets its line-drawing cells with SO and SI (G1 as the special
// graphics set), -N keeps the blanks at the ends of the rows. The cells a
// clear blanked and nothing wrote since it leaves off: they are read as
// the clear left them, blank on black.
bool pane_cells_match(const Tmux& t, const Cells& want, std::string* why) {
  const std::vector<std::string> rows = split_rows(t.run("capture-pane -p -e -N -t ballot"));
  if (rows.size() != SCREEN_ROWS) {
    *why = std::to_string(rows.size()) + " rows";
    return false;
  }
  VtScreen s;
  vt_open(&s, SCREEN_ROWS, SCREEN_COLS, true);
  vt_feed(&s, "\x1b[?7l\x1b)0\x1b[40m\x1b[2J\x1b[0m");
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    vt_feed(&s, "\x1b[" + std::to_string(row + 1) + "H");
    vt_feed(&s, rows[static_cast<std::size_t>(row)]);
  }
  const bool ok = shows(s, want, why);
  vt_close(&s);
  return ok;
}

bool pane_shows(const Tmux& t, const char* page, std::string* last) {
  const Cells cells = page_cells(page);
  for (int tries = 0; tries < 400; ++tries) {
    if (pane_cells_match(t, cells, last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *last += "\n" + t.run("capture-pane -p -t ballot");
  return false;
}

TEST(TmuxRun, PagesShowExactlyInARealTmux) {
  ASSERT_EQ(std::system("tmux -V >/dev/null 2>&1"), 0) << "needs tmux (tools/install-deps.sh test)";
  TempDir dir;
  dir.write("upload.conf", TEST_SETTINGS);
  Tmux t{dir.file("tmux.sock")};
  const std::string command = "cd '" + dir.path + "' && BALLOT_UPLOAD='" + dir.file("upload.conf") +
                              "' ESCDELAY=50 '" + BALLOT_EXE + "'";
  t.run("-f /dev/null new-session -d -s ballot -x 80 -y 25 -e LC_ALL=C.UTF-8 \"" + command +
        "\" \\; set -g status off");
  // A voter attached to it: what tmux draws on the voter's own terminal.
  PtyRun voter;
  PtyOptions opt;
  opt.path = "/usr/bin/env";
  opt.args = {"-u", "TMUX", "tmux", "-S", t.socket, "attach", "-t", "ballot"};
  opt.env = {"LC_ALL=C.UTF-8"};
  ASSERT_TRUE(pty_start(&voter, opt)) << voter.error;
  std::string shown;
  const struct {
    const char* page;
    const char* keys;  // tmux send-keys arguments that leave it
  } steps[] = {{"OPEN", "Space"},   {"INTRO", "Space"},   {nullptr, "Z o e Enter"},
               {"TOPICS1", "Down"}, {"TOPICS2", "Enter"}, {"DISCLAIMER", "Space"},
               {"_1A", "Space"},    {"_1B", nullptr}};
  for (const auto& s : steps) {
    if (s.page != nullptr) {
      ASSERT_TRUE(pane_shows(t, s.page, &shown)) << s.page << "\n" << shown;
      ASSERT_TRUE(wait_page(&voter, s.page));
    } else {
      for (int i = 0; i < 400 && shown.find("[.........]") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = t.run("capture-pane -p -t ballot");
      }
      ASSERT_NE(shown.find("[.........]"), std::string::npos) << shown;
    }
    if (s.keys != nullptr) t.run(std::string("send-keys -t ballot ") + s.keys);
  }
  t.run("kill-server");
  pty_wait_exit(&voter, E2E_WAIT_MS);
}

}  // namespace
