// Keys per second for a paste into a field, the ballot beside an ncurses
// program doing the same echo (ncurses_echo.cpp), both through the same
// pseudo-terminal and terminal emulator, in one run: each iteration pastes
// into both, so their figures and the ratio come from the same conditions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_harness.h"

namespace {

constexpr int WAIT_MS = 30000;
constexpr int FIELD_ROW = 6, FIELD_COL = 6;

bool cursor_at(PtyRun* run, int row, int col) {
  return pty_wait_until(
      run,
      [&](const VtScreen& s) {
        int r, c;
        vt_cursor(&s, &r, &c);
        return s.cursor_visible && r == row && c == col;
      },
      WAIT_MS);
}

// Starts the program with its cursor in the field.
bool start_in_field(PtyRun* run, const char* exe, const std::string& dir, bool ballot) {
  PtyOptions opt;
  opt.path = exe;
  opt.cwd = dir.c_str();
  if (ballot) opt.env.push_back("BALLOT_UPLOAD=" + dir + "/upload.conf");
  if (!pty_start(run, opt)) return false;
  // The ballot: two pages, the handle, both category pages, the warning
  // and the first section's introduction.
  // Keys sent before it takes the terminal would meet the line discipline.
  if (ballot && (!pty_wait_text(run, "Press any key...", WAIT_MS) ||
                 !pty_send(run, "  Zoe\r\r\r  ", WAIT_MS)))
    return false;
  return cursor_at(run, FIELD_ROW, FIELD_COL);
}

// Seconds from the paste's first byte to the program having taken its
// last key (Enter, which leaves the field).
double paste_seconds(PtyRun* run, const std::string& paste) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!pty_send(run, paste + "\r", WAIT_MS) || !cursor_at(run, FIELD_ROW + 1, FIELD_COL)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Paste(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string paste;
  for (std::size_t i = 0; i < n; ++i) paste += static_cast<char>('a' + i % 26);
  char tmpl[] = "/tmp/ballot-paste-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/upload.conf")
      << "board_name = Solar Flare\nboard_phone = 555.0142.2027\nboard_login = sunburn\n"
         "board_password = summer27\nupload_channel = #sunburn\nupload_bot = Helio\n";
  double ballot_s = 0, ncurses_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PtyRun ballot, curses;
    const bool up = start_in_field(&ballot, BALLOT_EXE, dir, true) &&
                    start_in_field(&curses, NCURSES_ECHO_EXE, dir, false);
    state.ResumeTiming();
    const double b = up ? paste_seconds(&ballot, paste) : -1;
    const double c = up ? paste_seconds(&curses, paste) : -1;
    if (b < 0 || c < 0) {
      state.SkipWithError((std::string(!up ? "did not start: " : "") +
                           (b < 0 ? "the ballot" : "ncurses_echo") + " did not take the paste\n" +
                           pty_dump(b < 0 ? &ballot : &curses))
                              .c_str());
      break;
    }
    ballot_s += b;
    ncurses_s += c;
    state.PauseTiming();
    pty_stop(&ballot);
    pty_stop(&curses);
    state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const double keys = static_cast<double>((n + 1) * state.iterations());
  if (ballot_s <= 0 || ncurses_s <= 0) return;
  state.counters["ballot_keys_per_s"] = keys / ballot_s;
  state.counters["ncurses_keys_per_s"] = keys / ncurses_s;
  state.counters["ballot_us_per_key"] = 1e6 * ballot_s / keys;
  state.counters["ncurses_us_per_key"] = 1e6 * ncurses_s / keys;
  state.counters["ballot_speed_vs_ncurses"] = ncurses_s / ballot_s;
}

// A typed key to its echo, the ballot's and ncurses_echo's in turn, each
// timed from the write to the cursor having moved on; a full field is
// emptied with Ctrl-X.
void KeyToEcho(benchmark::State& state) {
  char tmpl[] = "/tmp/ballot-echo-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/upload.conf")
      << "board_name = Solar Flare\nboard_phone = 555.0142.2027\nboard_login = sunburn\n"
         "board_password = summer27\nupload_channel = #sunburn\nupload_bot = Helio\n";
  PtyRun ballot, curses;
  if (!start_in_field(&ballot, BALLOT_EXE, dir, true) ||
      !start_in_field(&curses, NCURSES_ECHO_EXE, dir, false)) {
    state.SkipWithError("the field did not come up");
    return;
  }
  constexpr int FIELD_END = FIELD_COL + 31;
  int col = FIELD_COL;
  double ballot_s = 0, ncurses_s = 0;
  auto echo = [&](PtyRun* run, double* total) {
    const bool full = col == FIELD_END;
    const auto t0 = std::chrono::steady_clock::now();
    if (!pty_send(run, full ? "\x18" : "a", WAIT_MS) ||
        !cursor_at(run, FIELD_ROW, full ? FIELD_COL : col + 1))
      return false;
    *total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
  };
  for (auto _ : state) {
    if (!echo(&ballot, &ballot_s) || !echo(&curses, &ncurses_s)) {
      state.SkipWithError("no echo");
      break;
    }
    col = col == FIELD_END ? FIELD_COL : col + 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const double keys = static_cast<double>(state.iterations());
  if (ballot_s <= 0 || ncurses_s <= 0) return;
  state.counters["ballot_us"] = 1e6 * ballot_s / keys;
  state.counters["ncurses_us"] = 1e6 * ncurses_s / keys;
  state.counters["ballot_time_vs_ncurses"] = ballot_s / ncurses_s;
}
BENCHMARK(KeyToEcho)->Iterations(300)->Unit(benchmark::kMicrosecond);

BENCHMARK(Paste)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
