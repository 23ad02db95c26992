// Whole ballots of the Windows program under wine, against this build.
//
// The same keys go through the program here (over the scripted keyboard,
// in a child process) and through ballot.exe on a Windows console, typed
// by console_driver.exe; every screen the voter waits at must match cell
// by cell, the cursor with it, and the ballot file byte for byte.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/stages.h"
#include "app/upload_settings.h"
#include "common/exit_status.h"
#include "console/closing_wait.h"
#include "console/conio.h"
#include "console/pc_keys.h"
#include "console/video.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scripted_device.h"

namespace fs = std::filesystem;

namespace {

constexpr int WINE_RUN_MS = 120000;

// ---- The keys of a ballot ----

using Keys = std::vector<int>;

void add_text(Keys* k, const std::string& text) {
  for (unsigned char c : text) k->push_back(c);
}

// Title, introduction, the handle typed with the editing keys, both
// category pages.
Keys up_to_the_warning(const std::string& handle) {
  Keys k = {'x', ' '};
  add_text(&k, handle.substr(0, 1) + "q");
  k.insert(k.end(), {extended(pc_key::LEFT), extended(pc_key::DEL), extended(pc_key::HOME),
                     extended(pc_key::END)});
  add_text(&k, handle.substr(1));
  k.push_back(pc_key::ENTER);
  k.insert(k.end(), {extended(pc_key::PGDN), extended(pc_key::PGUP), pc_key::ENTER, pc_key::ENTER});
  return k;
}

// The warning and five sections of ten fields, glyphs above 0x7F and
// in-field editing among them.
Keys the_forms() {
  Keys k = {' '};
  for (int s = 1; s <= 5; ++s) {
    k.push_back(' ');
    for (int f = 0; f < 10; ++f) {
      if (f == 3) {
        add_text(&k, "caf\x82 \x9b\xe1");
        k.insert(k.end(), {extended(pc_key::HOME), extended(pc_key::INS)});
        add_text(&k, "X");
        k.insert(k.end(), {extended(pc_key::RIGHT), pc_key::BACKSPACE, pc_key::ENTER});
      } else if (f != 7) {
        add_text(&k, "s" + std::to_string(s) + " f" + std::to_string(f) + "\r");
      } else {
        k.push_back(pc_key::ENTER);  // left empty
      }
    }
  }
  return k;
}

// After the save: "Done.", then the three closing pages.
Keys saved_and_closing() { return {' ', 'a', 'b', 'c'}; }

Keys whole_ballot(const std::string& handle) {
  Keys k = up_to_the_warning(handle);
  for (const Keys& part : {the_forms(), saved_and_closing()})
    k.insert(k.end(), part.begin(), part.end());
  return k;
}

// ---- The run here ----

std::string hex_of(const unsigned char* bytes, std::size_t n) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += DIGITS[bytes[i] >> 4];
    s += DIGITS[bytes[i] & 15];
  }
  return s;
}

std::string screen_step(const unsigned char* cells, int x, int y, int shape) {
  return "screen " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(shape) +
         " " + hex_of(cells, SCREEN_BYTES) + "\n";
}

const Keys* child_keys = nullptr;
const char* child_script = nullptr;

// The driver's script: each screen the program waited at, then the key
// that came; last the screen it ended with.
void write_script_at_exit() {
  std::ofstream out(child_script);
  const auto& waits = script_present_log();
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const Presented& p = waits[i];
    out << screen_step(p.cells.data(), p.x, p.y, p.shape);
    if (i < child_keys->size()) out << "key " << (*child_keys)[i] << "\n";
  }
  out << screen_step(screenaddr, console.x, console.y, console.cursor_shape);
  out.close();
  _exit(script_keys_left() == 0 ? 0 : 99);
}

struct NativeRun {
  std::vector<std::string> steps;  // one line each
  int status = -1;                 // the program's exit status
};

// Runs the program's stages over the scripted keys in a child process,
// in `dir`, as main does.
NativeRun run_here(const Keys& keys, const fs::path& dir) {
  const fs::path script = dir.parent_path() / (dir.filename().string() + ".script");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(98);
    setenv("BALLOT_UPLOAD", BALLOT_SOURCE_DIR "/upload.conf", 1);
    load_upload_settings(nullptr, false);
    script_reset();
    for (int k : keys) script_keys({k});
    child_keys = &keys;
    child_script = script.c_str();
    // Esc ends the run with exit(); the script is written either way.
    std::atexit(write_script_at_exit);
    std::exit(run_stages());
  }
  NativeRun run;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // The status the stages asked for is what exit() was given; the script
  // writer ends the child with 0 when every key was taken.
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
      << "keys left over, or the run failed";
  std::ifstream in(script);
  for (std::string line; std::getline(in, line);) run.steps.push_back(line + "\n");
  return run;
}

// ---- The run under wine ----

std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty when both files hold the same bytes, else where they part.
std::string file_difference(const fs::path& a, const fs::path& b) {
  const std::string x = read_file(a);
  const std::string y = read_file(b);
  if (x == y) return "";
  std::size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
  return std::to_string(x.size()) + " and " + std::to_string(y.size()) +
         " bytes, first apart at byte " + std::to_string(i);
}

std::string wine_prefix() {
  std::ifstream in(WINE_STATE);
  std::string prefix;
  std::getline(in, prefix);
  return prefix;
}

// Plays the steps against ballot.exe; empty when every one held, else
// the driver's report.
std::string run_on_windows(const std::vector<std::string>& steps, const fs::path& dir,
                           int rows = SCREEN_ROWS) {
  const fs::path script = dir.parent_path() / (dir.filename().string() + ".steps");
  const fs::path log = dir.parent_path() / (dir.filename().string() + ".log");
  {
    std::ofstream out(script);
    for (const std::string& s : steps) out << s;
  }
  const std::string prefix = wine_prefix();
  if (prefix.empty()) return "no wine prefix";
  PtyRun run;
  PtyOptions opt;
  opt.path = "/bin/sh";
  const std::string windows = WINDOWS_BUILD_DIR;
  opt.args = {"-c",
              "exec \"$(command -v wine64 || echo /usr/lib/wine/wine64)\" \"$@\"",
              "wine",
              windows + "/tests/windows/cross/console_driver.exe",
              windows_path(script),
              windows_path(log),
              windows_path(windows + "/ballot.exe")};
  opt.env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEARCH=win64",
             "DISPLAY=", "WAYLAND_DISPLAY="};
  opt.cwd = dir.c_str();
  opt.rows = rows;
  if (!pty_start(&run, opt)) return "cannot start wine: " + run.error;
  const PtyExit e = pty_wait_exit(&run, WINE_RUN_MS);
  if (e.exited && e.code == 0) return "";
  return "driver status " + std::to_string(e.code) + (e.killed_at_timeout ? " (timed out)" : "") +
         ":\n" + read_file(log);
}

class WindowsBallot : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ballot-windows-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    here_ = root_ / "native";
    there_ = root_ / "windows";
    fs::create_directories(here_);
    fs::create_directories(there_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Both directories get the same thing at the ballot's name first.
  void in_both(void (*make)(const fs::path&)) {
    make(here_);
    make(there_);
  }
  fs::path root_, here_, there_;
};

std::vector<std::string> with_exit(std::vector<std::string> steps, unsigned long status) {
  steps.push_back("exit " + std::to_string(status) + "\n");
  return steps;
}

TEST_F(WindowsBallot, WholeBallotGivesTheSameScreensAndTheSameFile) {
  const NativeRun native = run_here(whole_ballot("joe"), here_);
  ASSERT_GT(native.steps.size(), 100u);
  // Glyphs typed both ways a Windows voter has: each "caf\x82" takes its
  // \x82 as a character key and, in every other section, as Alt 130.
  std::vector<std::string> steps = native.steps;
  int glyphs = 0;
  for (std::string& s : steps) {
    if (s == "key 130\n" && glyphs++ % 2 == 1) s = "alt 130\n";
  }
  ASSERT_EQ(glyphs, 5);
  EXPECT_EQ(run_on_windows(with_exit(steps, EXIT_BALLOT_DONE), there_), "");
  ASSERT_EQ(fs::file_size(here_ / "joe.DAT"), 4054u);
  EXPECT_EQ(file_difference(here_ / "joe.DAT", there_ / "joe.DAT"), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 1) << "only the ballot is left";
}

TEST_F(WindowsBallot, ResaveReplacesAnEarlierBallot) {
  in_both([](const fs::path& d) {
    std::ofstream(d / "ann.DAT", std::ios::binary) << std::string(5000, 'e');
  });
  const NativeRun native = run_here(whole_ballot("ann"), here_);
  EXPECT_EQ(run_on_windows(with_exit(native.steps, EXIT_BALLOT_DONE), there_), "");
  ASSERT_EQ(fs::file_size(here_ / "ann.DAT"), 4054u);
  EXPECT_EQ(file_difference(here_ / "ann.DAT", there_ / "ann.DAT"), "");
}

TEST_F(WindowsBallot, DirectoryAtTheNameIsRefusedAsHere) {
  in_both([](const fs::path& d) { fs::create_directory(d / "joe.DAT"); });
  // The save fails, is tried again with R, fails again; any other key
  // goes on to a notice that nothing was saved.
  Keys keys = up_to_the_warning("joe");
  const Keys forms = the_forms();
  keys.insert(keys.end(), forms.begin(), forms.end());
  keys.insert(keys.end(), {'R', 'k', 'a', 'b', 'c'});
  const NativeRun native = run_here(keys, here_);
  EXPECT_EQ(run_on_windows(with_exit(native.steps, EXIT_BALLOT_NOT_WRITTEN), there_), "");
  EXPECT_TRUE(fs::is_directory(there_ / "joe.DAT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 1) << "nothing else is left";
}

TEST_F(WindowsBallot, EscInAFieldEndsTheRunAndWritesNothing) {
  Keys keys = up_to_the_warning("joe");
  keys.insert(keys.end(), {' ', ' '});
  add_text(&keys, "half an answ");
  keys.push_back(pc_key::ESC);
  const NativeRun native = run_here(keys, here_);
  EXPECT_EQ(run_on_windows(with_exit(native.steps, 0), there_), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 0);
}

TEST_F(WindowsBallot, AloneOnItsConsoleItWaitsForAKeyAfterTheNotice) {
  const NativeRun native = run_here(whole_ballot("joe"), here_);
  std::vector<std::string> steps = native.steps;
  // The closing page's key is typed with the driver gone from the
  // console, as when a double click opened the window for the program.
  ASSERT_EQ(steps[steps.size() - 2].rfind("key ", 0), 0u);
  steps.insert(steps.end() - 2, "detach\n");
  // Under the notice the wait says what closes the window.
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(steps.back().c_str(), "screen %d %d", &x, &y), 2);
  steps.back() = "row " + std::to_string(y + 1) + " " + std::string(CLOSING_PROMPT + 2) + "\n";
  steps.push_back("running\n");
  steps.push_back("key 32\n");
  EXPECT_EQ(run_on_windows(with_exit(steps, EXIT_BALLOT_DONE), there_), "");
  EXPECT_EQ(file_difference(here_ / "joe.DAT", there_ / "joe.DAT"), "");
}

TEST_F(WindowsBallot, ConsoleTooSmallShowsTheNoteAndEscQuits) {
  // Wine's console is the size of its terminal: one row short.
  const std::vector<std::string> steps = {"row 1 Window too small.\n",
                                          "row 2 The ballot needs 80 x 25;\n",
                                          "row 3 this one is 80 x 24.\n",
                                          "key 120\n",
                                          "row 1 Window too small.\n",
                                          "key 27\n",
                                          "exit 0\n"};
  EXPECT_EQ(run_on_windows(steps, there_, SCREEN_ROWS - 1), "");
}

// The bytes of the first category page, drawn after the handle while the
// cursor is still shown; the run is then ended by Esc in the first field.
std::string first_page_bytes(const PtyOptions& opt) {
  PtyRun run;
  EXPECT_TRUE(pty_start(&run, opt)) << run.error;
  EXPECT_TRUE(pty_wait_text(&run, "Press any key", WINE_RUN_MS)) << pty_dump(&run);
  // Title, introduction, then the handle, with the cursor shown in its field.
  for (const char* keys : {" ", " ", "joe"}) {
    EXPECT_TRUE(pty_send(&run, keys));
    pty_wait_quiet(&run, 1000, 20000);
  }
  const std::size_t before = run.bytes.size();
  EXPECT_TRUE(pty_send(&run, "\r"));
  pty_wait_quiet(&run, 1000, 20000);
  const std::string page = run.bytes.substr(before);
  // Both category pages, the warning, the first section; Esc in a field.
  for (const char* keys : {"\r", "\r", " ", " ", "ab", "\x1b"}) {
    EXPECT_TRUE(pty_send(&run, keys));
    pty_wait_quiet(&run, 1000, 20000);
  }
  const PtyExit e = pty_wait_exit(&run, WINE_RUN_MS);
  EXPECT_TRUE(e.exited && e.code == 0) << pty_dump(&run);
  return page;
}

// What wine's console sends its terminal: a page change with the cursor
// visible hides it once, not around every row. The same page from this
// build's program on a terminal is the yardstick.
TEST(WindowsConsoleBytes, APageChangeHidesTheCursorOnce) {
  const std::string prefix = wine_prefix();
  ASSERT_FALSE(prefix.empty()) << "no wine prefix";
  char tmpl[] = "/tmp/ballot-wine-bytes-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string settings = std::string(BALLOT_SOURCE_DIR) + "/upload.conf";
  PtyOptions wine;
  wine.path = "/bin/sh";
  wine.args = {"-c",         "exec \"$(command -v wine64 || echo /usr/lib/wine/wine64)\" \"$@\"",
               "wine",       std::string(WINDOWS_BUILD_DIR) + "/ballot.exe",
               "--settings", windows_path(settings)};
  wine.env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEARCH=win64",
              "DISPLAY=", "WAYLAND_DISPLAY="};
  wine.cwd = dir.c_str();
  wine.keep_bytes = true;
  PtyOptions native = wine;
  native.path = BALLOT_EXE;
  native.args = {"--settings", settings};
  native.env = {};

  const std::string under_wine = first_page_bytes(wine);
  const std::string here = first_page_bytes(native);
  std::size_t hides = 0;
  for (std::size_t at = 0; (at = under_wine.find("\x1b[?25l", at)) != std::string::npos; ++at)
    ++hides;
  EXPECT_GT(under_wine.size(), 1000u) << "the page was not drawn";
  EXPECT_LE(hides, 1u) << under_wine.size() << " bytes";
  std::printf("the first category page: %zu bytes under wine, %zu on a terminal (%.2f x)\n",
              under_wine.size(), here.size(),
              static_cast<double>(under_wine.size()) / static_cast<double>(here.size()));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
