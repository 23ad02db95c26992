// The ballot inside a real tmux, which it tells apart by TMUX and sends
// repeat and erase-character sequences: every page the run shows must be
// in tmux's own copy of the pane, glyph for glyph.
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

// The page's rows as tmux prints them: UTF-8, trailing blanks dropped.
std::vector<std::string> page_rows(const Cells& c) {
  std::vector<std::string> rows;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char ch = c[2 * (row * SCREEN_COLS + col)];
      char buf[4];
      text.append(buf, utf8_encode(ch == 0 ? U' ' : cp437_to_unicode(ch), buf));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    rows.push_back(text.substr(at, nl - at));
  return rows;
}

bool pane_shows(const Tmux& t, const char* page, std::string* last) {
  const std::vector<std::string> want = page_rows(page_cells(page));
  for (int tries = 0; tries < 400; ++tries) {
    *last = t.run("capture-pane -p -t ballot");
    if (split_rows(*last) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(TmuxRun, PagesShowExactlyInARealTmux) {
  ASSERT_EQ(std::system("tmux -V >/dev/null 2>&1"), 0) << "needs tmux (tools/install-deps.sh test)";
  TempDir dir;
  dir.write("upload.conf", TEST_SETTINGS);
  Tmux t{dir.file("tmux.sock")};
  const std::string command = "cd '" + dir.path + "' && BALLOT_UPLOAD='" + dir.file("upload.conf") +
                              "' ESCDELAY=50 '" + BALLOT_EXE + "'";
  t.run("-f /dev/null new-session -d -s ballot -x 80 -y 25 -e LC_ALL=C.UTF-8 \"" + command + "\"");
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
    } else {
      for (int i = 0; i < 400 && shown.find("[.........]") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = t.run("capture-pane -p -t ballot");
      }
      ASSERT_NE(shown.find("[.........]"), std::string::npos) << shown;
    }
    if (s.keys != nullptr) t.run(std::string("send-keys -t ballot ") + s.keys);
  }
}

}  // namespace
