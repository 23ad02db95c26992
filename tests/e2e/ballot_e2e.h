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
#include "tests/support/temp_dir.h"
#include "tests/support/test_upload_settings.h"

// How long a wait for a screen, an exit or a state may take before the
// test fails. Generous: CI runs every test at once under the sanitizers,
// and a wait that is met returns at once.
constexpr int E2E_WAIT_MS = 30000;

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

// The handle prompt and its frame holding `handle`.
inline Cells handle_screen(const std::string& handle) {
  Cells c = blank_cells();
  put_text(&c, 11, 31, "En", 15);
  put_text(&c, 11, 33, "te", 6);
  put_text(&c, 11, 35, "r your handle: ", 8);
  put_text(&c, 12, 33, "[" + handle + std::string(9 - handle.size(), '.') + "]", 8);
  return c;
}

// A ballot field as the file holds it: the text, then zeros to 81 bytes.
inline std::string field(const std::string& text) {
  return text + std::string(81 - text.size(), '\0');
}

// Whether the terminal shows these cells: every glyph, every background,
// and the foreground of every cell that is not blank (16-colour mode, or
// as `colours` says).
inline bool shows(const VtScreen& s, const Cells& c, std::string* why = nullptr,
                  const RenderMode& colours = XTERM_16) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char ch = c[2 * (row * SCREEN_COLS + col)];
      const int attr = c[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell v = vt_cell(&s, row, col);
      const char32_t want = ch == 0 ? U' ' : cp437_to_unicode(ch);
      const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
      bool ok = v.ch == want && shows_pc_colour(v.bg, bg, colours);
      if (ch != ' ' && ch != 0) ok = ok && shows_pc_colour(v.fg, fg, colours);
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
inline ::testing::AssertionResult wait_shows(PtyRun* run, const Cells& c, const char* what,
                                             const RenderMode& colours = XTERM_16) {
  if (pty_wait_until(
          run, [&](const VtScreen& s) { return shows(s, c, nullptr, colours); }, E2E_WAIT_MS))
    return ::testing::AssertionSuccess();
  std::string why;
  shows(run->screen, c, &why, colours);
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

inline ::testing::AssertionResult wait_page(PtyRun* run, const char* name,
                                            const RenderMode& colours = XTERM_16) {
  return wait_shows(run, page_cells(name), name, colours);
}

// The program under test: the build's, or an installed one named by
// BALLOT_EXE (the package test runs the whole ballot with it).
inline const char* ballot_exe() {
  const char* installed = std::getenv("BALLOT_EXE");
  return installed != nullptr && *installed != '\0' ? installed : BALLOT_EXE;
}

// A run of the ballot in dir, in a 16-colour xterm, with `settings` as its
// settings file (unless env names another in BALLOT_UPLOAD) and stderr
// piped.
inline PtyOptions ballot_options(const TempDir& dir, const std::string& settings,
                                 std::vector<std::string> args = {},
                                 std::vector<std::string> env = {}) {
  dir.write("upload.conf", settings);
  PtyOptions opt;
  opt.path = ballot_exe();
  opt.args = std::move(args);
  opt.cwd = dir.path.c_str();
  opt.pipe_stderr = true;
  bool named = false;
  for (const std::string& e : env) named = named || e.rfind("BALLOT_UPLOAD=", 0) == 0;
  if (!named) env.push_back("BALLOT_UPLOAD=" + dir.file("upload.conf"));
  env.push_back("ESCDELAY=50");
  opt.env = std::move(env);
  return opt;
}

// Starts the ballot in dir with the test settings.
inline bool start_ballot(PtyRun* run, const TempDir& dir, std::vector<std::string> env = {}) {
  return pty_start(run, ballot_options(dir, TEST_SETTINGS, {}, std::move(env)));
}

// A whole ballot typed ahead from the title page on: the handle, every
// answer (tag, section and field, e.g. "A3f7"), then a key for the save's
// message and each closing page.
inline std::string whole_ballot_keys(const std::string& handle, const std::string& tag) {
  std::string k = "  " + handle + "\r\r\r ";
  for (int s = 1; s <= 5; ++s) {
    k += " ";
    for (int f = 0; f < 10; ++f) k += tag + std::to_string(s) + "f" + std::to_string(f) + "\r";
  }
  return k + "    ";
}

// The ballot file those keys make.
inline std::string whole_ballot_file(const std::string& tag) {
  std::string file = "MIRQ";
  for (int s = 1; s <= 5; ++s)
    for (int f = 0; f < 10; ++f) {
      const std::string answer = tag + std::to_string(s) + "f" + std::to_string(f);
      file += answer + std::string(81 - answer.size(), '\0');
    }
  return file;
}
