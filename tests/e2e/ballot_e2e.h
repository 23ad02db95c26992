// Running build/ballot in a pseudo-terminal as a voter would, and knowing
// what each page must look like on the terminal.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/render.h"
#include "console/video.h"
#include "screen/images.h"
#include "tests/support/expected_page.h"
#include "tests/support/pc_colours.h"
#include "tests/support/pty_harness.h"

constexpr int E2E_WAIT_MS = 8000;

inline const PageImage& page(const char* name) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, name) == 0) return PAGE_IMAGES[i];
  std::abort();
}

// A screen as the voter must see it: 80 x 25 cells, character and attribute.
using Cells = std::vector<unsigned char>;

inline Cells blank_cells(int attr = 0x07) {
  Cells c(SCREEN_BYTES);
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    c[2 * i] = ' ';
    c[2 * i + 1] = static_cast<unsigned char>(attr);
  }
  return c;
}

// The page painted on a cleared screen, with its prompt when it has one.
inline Cells page_cells(const char* name) {
  const PageImage& p = page(name);
  return page_on_cleared_screen(p.data, p.length, p.prompt_row);
}

inline void put_text(Cells* c, int row, int col, const std::string& text, int attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at =
        2 * (static_cast<std::size_t>(row) * SCREEN_COLS + static_cast<std::size_t>(col) + i);
    (*c)[at] = static_cast<unsigned char>(text[i]);
    (*c)[at + 1] = static_cast<unsigned char>(attr);
  }
}

// Whether the terminal shows these cells: every glyph, every background,
// and the foreground of every cell that is not blank (16-colour mode).
inline bool shows(const VtScreen& s, const Cells& c, std::string* why = nullptr) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char ch = c[2 * (row * SCREEN_COLS + col)];
      const int attr = c[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell v = vt_cell(&s, row, col);
      const char32_t want = ch == 0 ? U' ' : cp437_to_unicode(ch);
      const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
      bool ok = v.ch == want && shows_pc_colour(v.bg, bg, XTERM_16);
      if (ch != ' ' && ch != 0) ok = ok && shows_pc_colour(v.fg, fg, XTERM_16);
      if (!ok) {
        if (why != nullptr)
          *why = "cell " + std::to_string(row) + "," + std::to_string(col) + " wants 0x" +
                 std::to_string(ch) + "/attr " + std::to_string(attr) + ", shows U+" +
                 std::to_string(static_cast<long>(v.ch)) + " fg " + std::to_string(v.fg.index) +
                 " bg " + std::to_string(v.bg.index);
        return false;
      }
    }
  return true;
}

// Waits until the terminal shows the cells; on failure says which cell.
inline ::testing::AssertionResult wait_shows(PtyRun* run, const Cells& c, const char* what) {
  if (pty_wait_until(
          run, [&](const VtScreen& s) { return shows(s, c); }, E2E_WAIT_MS))
    return ::testing::AssertionSuccess();
  std::string why;
  shows(run->screen, c, &why);
  return ::testing::AssertionFailure() << what << ": " << why << "\n" << pty_dump(run);
}

// The same, with the cursor visible at (row, col): the program has taken
// every key sent so far and waits for the next one there.
inline ::testing::AssertionResult wait_shows_at(PtyRun* run, const Cells& c, int row, int col,
                                                const char* what) {
  auto at = [&](const VtScreen& s) {
    int r = -1, k = -1;
    vt_cursor(&s, &r, &k);
    return s.cursor_visible && r == row && k == col;
  };
  if (pty_wait_until(
          run, [&](const VtScreen& s) { return at(s) && shows(s, c); }, E2E_WAIT_MS))
    return ::testing::AssertionSuccess();
  std::string why = at(run->screen)
                        ? ""
                        : "cursor not at " + std::to_string(row) + "," + std::to_string(col) + "; ";
  shows(run->screen, c, &why);
  return ::testing::AssertionFailure() << what << ": " << why << "\n" << pty_dump(run);
}

inline ::testing::AssertionResult wait_page(PtyRun* run, const char* name) {
  return wait_shows(run, page_cells(name), name);
}

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/ballot-e2e-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }
};

inline const char* TEST_SETTINGS =
    "board_name = Solar Flare\n"
    "board_phone = 555-0142-2027\n"
    "board_login = sunburn\n"
    "board_password = sum|mer\n"
    "upload_channel = #sunburn\n"
    "upload_bot = Helio\n";

// Starts the ballot in dir with the test settings, in a 16-colour xterm.
inline bool start_ballot(PtyRun* run, const TempDir& dir, std::vector<std::string> env = {}) {
  dir.write("upload.conf", TEST_SETTINGS);
  PtyOptions opt;
  opt.path = BALLOT_EXE;
  opt.cwd = dir.path.c_str();
  opt.pipe_stderr = true;
  env.push_back("BALLOT_UPLOAD=" + dir.file("upload.conf"));
  env.push_back("ESCDELAY=50");
  opt.env = env;
  return pty_start(run, opt);
}
