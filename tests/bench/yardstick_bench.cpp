// A whole ballot through a pseudo-terminal, beside the yardstick: the bytes
// the program sends for each step (a key, or a field's text pasted), and
// what the compact encoder (tests/bench/yardstick.h) and the plain diff
// send for the very screens libvterm read back after each step.
//
// The terminal answers the start-up's questions as xterm 379 does, and no
// variable but TERM=xterm-256color (and COLORTERM for 24-bit colour) tells
// it apart: a voter over SSH on xterm. A board's caller (the door) is set
// beside compact restricted to what ANSI.SYS knows, as far as compact can
// be: its plain rules (CUP, CUF and SGR), with bright as bold and a byte a
// glyph; and beside its full set of moves, some of which ANSI.SYS lacks.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/render.h"
#include "door/door_start.h"
#include "tests/bench/plain_diff.h"
#include "tests/bench/yardstick.h"
#include "tests/support/pty_harness.h"

namespace {

constexpr int WAIT_MS = 10000;
// A step's output is over once nothing has come for this long.
constexpr int QUIET_MS = 25;
// A step that changes more cells than this is a page change.
constexpr int PAGE_CHANGE_CELLS = 80;

const char* SETTINGS =
    "board_name = Solar Flare\nboard_phone = 555.0142.2027\nboard_login = sunburn\n"
    "board_password = summer27\nupload_channel = #sunburn\nupload_bot = Helio\n";

// xterm 379's answers, recorded under Xvfb.
constexpr char XTERM_NAME[] = "\x1bP>|XTerm(379)\x1b\\";
constexpr char XTERM_ATTRIBUTES[] = "\x1b[>41;379;0c";

// The ballot of ballot_run_bench.cpp, a step at a time: the handle, both
// category pages, every field filled, every page read.
std::vector<std::string> whole_ballot_steps() {
  std::vector<std::string> s = {" ", " ", "Zoe", "\r", "\x1b[B", "\x1b[A", "\r", "\r", " "};
  for (int sec = 0; sec < 5; ++sec) {
    s.push_back(" ");
    for (int f = 0; f < 10; ++f) {
      s.push_back("Alias Number " + std::to_string(sec * 10 + f));
      s.push_back("\r");
    }
  }
  for (int i = 0; i < 4; ++i) s.push_back(" ");
  return s;
}

using Screen = std::vector<unsigned char>;

struct Shown {
  std::vector<Screen> screens;  // after each step, the first page first
  std::vector<long> bytes;      // what the program sent for each
  std::vector<int> cursor_x, cursor_y;
};

// The PC colour of a terminal colour, -1 for none of the sixteen.
int pc_colour(const VtColor& c, bool truecolor, bool bold, int fallback) {
  if (c.is_default) return fallback;
  if (truecolor) {
    for (int pc = 0; pc < 16; ++pc)
      if (c.is_rgb && static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b) == CGA_RGB[pc])
        return pc;
    return -1;
  }
  if (c.is_rgb || c.index < 0 || c.index > 15) return -1;
  for (int pc = 0; pc < 8; ++pc)
    if (PC_TO_ANSI[pc] == c.index % 8) return pc + ((c.index >= 8 || bold) ? 8 : 0);
  return -1;
}

bool read_back(const VtScreen& s, bool truecolor, bool bold_is_bright, Screen* out,
               std::string* why) {
  out->assign(SCREEN_BYTES, 0);
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const VtCell v = vt_cell(&s, r, c);
      const int ch = s.utf8 ? unicode_to_cp437(v.ch) : static_cast<int>(v.ch);
      const int fg = pc_colour(v.fg, truecolor, bold_is_bright && v.bold, 7);
      const int bg = pc_colour(v.bg, truecolor, false, 0);
      if (ch < 0 || ch > 255 || fg < 0 || bg < 0 || bg > 7) {
        *why = "cell " + std::to_string(r) + "," + std::to_string(c) + " is no PC cell";
        return false;
      }
      unsigned char* cell = out->data() + 2 * (r * SCREEN_COLS + c);
      cell[0] = static_cast<unsigned char>(ch);
      cell[1] = static_cast<unsigned char>(fg | bg << 4 | (v.blink ? 0x80 : 0));
    }
  return true;
}

struct Terminal {
  const char* name;
  std::vector<std::string> env;
  bool door;
  bool truecolor;
};

// BALLOT_BENCH_KEEP=DIR keeps each run's streams there, to see where the
// bytes go: NAME.ballot.ans (the program's) and NAME.compact.ans.
void keep(const char* name, const char* what, const std::string& bytes) {
  const char* dir = std::getenv("BALLOT_BENCH_KEEP");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream(std::string(dir) + "/" + name + "." + what + ".ans", std::ios::binary) << bytes;
}

bool run_ballot(const Terminal& t, Shown* shown, std::string* why) {
  char tmpl[] = "/tmp/ballot-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/upload.conf") << SETTINGS;
  PtyRun run;
  PtyOptions opt;
  opt.path = BALLOT_EXE;
  opt.cwd = dir.c_str();
  opt.env = t.env;
  opt.env.push_back("BALLOT_UPLOAD=" + dir + "/upload.conf");
  opt.answer_name = XTERM_NAME;
  opt.answer_attributes = XTERM_ATTRIBUTES;
  opt.keep_bytes = true;
  if (t.door) {
    std::ofstream(dir + "/door32.sys")
        << "0\r\n0\r\n38400\r\nBBS\r\n1\r\nZoe\r\nZoe\r\n10\r\n60\r\n1\r\n1\r\n";
    mkdir((dir + "/spool").c_str(), 0700);
    opt.args = {"--door", dir + "/door32.sys", "--ballots", dir + "/spool"};
    opt.utf8 = false;
  }
  bool ok = pty_start(&run, opt) && pty_wait_text(&run, "Press any key...", WAIT_MS);
  long long before = 0;
  auto take = [&]() {
    if (!pty_wait_quiet(&run, QUIET_MS, WAIT_MS)) return false;
    Screen s;
    if (!read_back(run.screen, t.truecolor, t.door, &s, why)) return false;
    shown->screens.push_back(s);
    shown->bytes.push_back(static_cast<long>(run.bytes_received - before));
    before = run.bytes_received;
    int row, col;
    vt_cursor(&run.screen, &row, &col);
    shown->cursor_x.push_back(col + 1);
    shown->cursor_y.push_back(row + 1);
    return true;
  };
  ok = ok && take();
  for (const std::string& step : whole_ballot_steps()) {
    if (!ok) break;
    pty_send(&run, step, WAIT_MS);
    ok = take();
  }
  // A door holds its closing notice for a key, so that the caller sees it.
  if (ok && t.door)
    ok = pty_wait_text(&run, DOOR_HOLD_LINE, WAIT_MS) && pty_send(&run, " ", WAIT_MS);
  const PtyExit e = pty_wait_exit(&run, WAIT_MS);
  keep(t.name, "ballot", run.bytes);
  if (ok && (!e.exited || e.code != 0)) {
    *why = "the ballot did not end with status 0";
    ok = false;
  }
  if (!ok && why->empty()) *why = "the run stalled: " + pty_dump(&run);
  pty_stop(&run);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok;
}

int cells_changed(const Screen& a, const Screen& b) {
  int n = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const unsigned char *x = a.data() + 2 * i, *y = b.data() + 2 * i;
    const bool blanks = (x[0] == ' ' || x[0] == 0) && (y[0] == ' ' || y[0] == 0);
    n += blanks ? (x[1] & 0x70) != (y[1] & 0x70) : (x[0] != y[0] || x[1] != y[1]);
  }
  return n;
}

// Sums over the steps after the first page: all of them, and the page
// changes alone.
struct Sums {
  double all = 0, pages = 0;
};

void add(Sums* s, double v, bool page) {
  s->all += v;
  if (page) s->pages += v;
}

void WholeBallotBesideTheYardstick(benchmark::State& state, Terminal t) {
  const Yardstick y = find_yardstick();
  if (y.compact.empty()) {
    state.SkipWithError(y.why_absent.c_str());
    return;
  }
  Shown shown;
  std::string why;
  for (auto _ : state) {
    shown = Shown{};
    if (!run_ballot(t, &shown, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  const YardstickRun full = run_yardstick(y, shown.screens, t.door ? "--bold" : "");
  // A board's caller beside compact's plain rules; an xterm beside compact
  // with REP too (its README leaves REP out, as not every terminal
  // repeats a block; xterm does).
  const YardstickRun plain = run_yardstick(y, shown.screens, t.door ? "--bold --plain" : "--rep");
  keep(t.name, "compact", full.stream);
  if (!full.error.empty() || !plain.error.empty()) {
    state.SkipWithError((full.error + plain.error).c_str());
    return;
  }
  PlainTerminal pt;
  plain_diff(&pt, shown.screens[0].data(), shown.cursor_x[0], shown.cursor_y[0], t.truecolor);
  // compact_plain: compact's plain rules for a caller, with REP for xterm.
  Sums product, compact, compact_plain, plain_bytes, compact_ansi_sys;
  AnsiSysLowering lowering;
  ansi_sys_bytes(&lowering, full.stream, 0, full.change_end[0]);
  int page_changes = 0;
  for (std::size_t i = 1; i < shown.screens.size(); ++i) {
    const bool page = cells_changed(shown.screens[i - 1], shown.screens[i]) > PAGE_CHANGE_CELLS;
    page_changes += page;
    add(&product, static_cast<double>(shown.bytes[i]), page);
    const std::size_t from = full.change_end[i - 1], to = full.change_end[i];
    if (t.door) {
      add(&compact, static_cast<double>(cp437_bytes(full.stream, from, to)), page);
      add(&compact_ansi_sys, static_cast<double>(ansi_sys_bytes(&lowering, full.stream, from, to)),
          page);
      add(&compact_plain,
          static_cast<double>(
              cp437_bytes(plain.stream, plain.change_end[i - 1], plain.change_end[i])),
          page);
    } else if (t.truecolor) {
      add(&compact,
          static_cast<double>(truecolor_bytes(full.stream, from, to, CGA_RGB, PC_TO_ANSI)), page);
      add(&compact_plain,
          static_cast<double>(truecolor_bytes(plain.stream, plain.change_end[i - 1],
                                              plain.change_end[i], CGA_RGB, PC_TO_ANSI)),
          page);
    } else {
      add(&compact, static_cast<double>(full.change_bytes[i]), page);
      add(&compact_plain, static_cast<double>(plain.change_bytes[i]), page);
    }
    add(&plain_bytes,
        static_cast<double>(plain_diff(&pt, shown.screens[i].data(), shown.cursor_x[i],
                                       shown.cursor_y[i], t.truecolor)),
        page);
  }
  state.counters["page_changes"] = page_changes;
  state.counters["steps"] = static_cast<double>(shown.screens.size() - 1);
  state.counters["bytes_page_changes"] = product.pages;
  state.counters["compact_page_changes"] = compact.pages;
  state.counters["vs_compact_page_changes"] = product.pages / compact.pages;
  state.counters["bytes_all_steps"] = product.all;
  state.counters["compact_all_steps"] = compact.all;
  state.counters["vs_compact_all_steps"] = product.all / compact.all;
  if (t.door) {
    // compact's plain rules are ANSI.SYS's own sequences (a subset).
    state.counters["compact_plain_page_changes"] = compact_plain.pages;
    state.counters["vs_compact_plain_page_changes"] = product.pages / compact_plain.pages;
    state.counters["compact_ansi_sys_page_changes"] = compact_ansi_sys.pages;
    state.counters["vs_compact_ansi_sys_page_changes"] = product.pages / compact_ansi_sys.pages;
    state.counters["vs_compact_ansi_sys_all_steps"] = product.all / compact_ansi_sys.all;
  } else {
    state.counters["compact_rep_page_changes"] = compact_plain.pages;
    state.counters["vs_compact_rep_page_changes"] = product.pages / compact_plain.pages;
    state.counters["plain_diff_page_changes"] = plain_bytes.pages;
    state.counters["vs_plain_diff_page_changes"] = product.pages / plain_bytes.pages;
  }
}

}  // namespace

void register_yardstick_runs() {
  const struct {
    const char* name;
    Terminal t;
  } runs[] = {
      {"xterm_answers_16colour", {"xterm_16colour", {}, false, false}},
      {"xterm_answers_24bit", {"xterm_24bit", {"COLORTERM=truecolor"}, false, true}},
      {"door_ansi_sys", {"door_ansi_sys", {"COLORTERM=truecolor"}, true, false}},
  };
  for (const auto& r : runs)
    benchmark::RegisterBenchmark((std::string("WholeBallotBesideTheYardstick/") + r.name).c_str(),
                                 WholeBallotBesideTheYardstick, r.t)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}
const bool yardstick_runs_registered = (register_yardstick_runs(), true);
