// A whole scripted ballot through a pseudo-terminal: the bytes the program
// sends to the terminal in all (the time from a typed key to its echo is
// in paste_bench.cpp, beside ncurses').
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_harness.h"

namespace {

constexpr int WAIT_MS = 10000;

const char* SETTINGS =
    "board_name = Solar Flare\nboard_phone = 555.0142.2027\nboard_login = sunburn\n"
    "board_password = summer27\nupload_channel = #sunburn\nupload_bot = Helio\n";

struct Run {
  std::string dir;
  PtyRun pty;
  // As a board's door: a DOOR32.SYS for a local caller, and a spool.
  bool start(const std::vector<std::string>& env = {}, bool door = false) {
    char tmpl[] = "/tmp/ballot-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/upload.conf") << SETTINGS;
    PtyOptions opt;
    opt.path = BALLOT_EXE;
    opt.cwd = dir.c_str();
    if (door) {
      std::ofstream(dir + "/door32.sys")
          << "0\r\n0\r\n38400\r\nBBS\r\n1\r\nZoe\r\nZoe\r\n10\r\n60\r\n1\r\n1\r\n";
      mkdir((dir + "/spool").c_str(), 0700);
      opt.args = {"--door", dir + "/door32.sys", "--ballots", dir + "/spool"};
    }
    opt.env = env;
    // Attributes that tell nothing apart (Konsole's), in place of
    // libvterm's, which would name libvterm: the variables decide.
    opt.answer_attributes = "\x1b[>1;115;0c";
    opt.env.push_back("BALLOT_UPLOAD=" + dir + "/upload.conf");
    return pty_start(&pty, opt) && pty_wait_text(&pty, "Press any key...", WAIT_MS);
  }
  ~Run() {
    pty_stop(&pty);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// A realistic ballot: a handle, both category pages, every field filled
// with a typical alias, every page read.
std::string whole_ballot_keys() {
  std::string k = "  Zoe\r";
  k += "\x1b[B\x1b[A\r\r";  // the category pages, back and forth
  k += " ";
  for (int s = 0; s < 5; ++s) {
    k += " ";
    for (int f = 0; f < 10; ++f) k += "Alias Number " + std::to_string(s * 10 + f) + "\r";
  }
  k += "    ";  // the save message and three closing pages
  return k;
}

void WholeBallot(benchmark::State& state, std::vector<std::string> env, bool door) {
  long long bytes = 0;
  for (auto _ : state) {
    Run run;
    if (!run.start(env, door)) {
      state.SkipWithError("the ballot did not start");
      return;
    }
    pty_send(&run.pty, whole_ballot_keys(), WAIT_MS);
    const PtyExit e = pty_wait_exit(&run.pty, WAIT_MS);
    if (!e.exited || e.code != 0) {
      state.SkipWithError("the ballot did not end with status 0");
      return;
    }
    bytes = run.pty.bytes_received;
  }
  state.counters["bytes_sent_to_terminal"] = static_cast<double>(bytes);
}

}  // namespace

// An unknown xterm-alike (TERM=xterm-256color alone, as over SSH), xterm
// (erases characters and repeats ASCII ones) and kitty (repeats any glyph).
void register_whole_ballots() {
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool door;
  } runs[] = {
      {"unknown_16colour", {}, false},
      {"unknown_24bit", {"COLORTERM=truecolor"}, false},
      {"xterm_16colour", {"XTERM_VERSION=XTerm(379)"}, false},
      {"xterm_24bit", {"XTERM_VERSION=XTerm(379)", "COLORTERM=truecolor"}, false},
      {"kitty_16colour", {"TERM=xterm-kitty"}, false},
      {"kitty_24bit", {"TERM=xterm-kitty", "COLORTERM=truecolor"}, false},
      // A board's caller: the ANSI.SYS profile, whatever TERM says.
      {"door_ansi_sys", {"TERM=xterm-kitty", "COLORTERM=truecolor"}, true},
  };
  for (const auto& r : runs)
    benchmark::RegisterBenchmark((std::string("WholeBallot/") + r.name).c_str(), WholeBallot, r.env,
                                 r.door)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}
const bool whole_ballots_registered = (register_whole_ballots(), true);
