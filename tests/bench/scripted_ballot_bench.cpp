// A whole scripted ballot run in this process, its screens rendered for
// each terminal and by the plain diff at every key wait: the bytes a run
// sends, beside the yardstick. The keys are those of the pseudo-terminal
// run (ballot_run_bench.cpp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "app/stages.h"
#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/device.h"
#include "console/render.h"
#include "console/video.h"
#include "screen/screen_type.h"
#include "tests/bench/bench_modes.h"
#include "tests/bench/plain_diff.h"

namespace {

constexpr int MODE_COUNT = sizeof BENCH_MODES / sizeof BENCH_MODES[0];

std::deque<int> keys;
TermView views[MODE_COUNT];
PlainTerminal plain[2];  // 16 colours, 24-bit
long long bytes[MODE_COUNT];
long long plain_bytes[2];
char out[RENDER_BUFFER_BYTES];

void queue_text(const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

void script_ballot() {
  using namespace pc_key;
  queue_text("  Zoe\r");
  keys.insert(keys.end(), {extended(DOWN), extended(UP), ENTER, ENTER});
  queue_text(" ");
  for (int s = 0; s < 5; ++s) {
    queue_text(" ");
    for (int f = 0; f < 10; ++f) queue_text("Alias Number " + std::to_string(s * 10 + f) + "\r");
  }
  queue_text("    ");
}

}  // namespace

// The device of this benchmark: every update rendered every way.
void device_present() {
  const ScreenState s{screenaddr, console.x, console.y, console.cursor_shape, 0, &screen_damage};
  for (int i = 0; i < MODE_COUNT; ++i)
    bytes[i] += static_cast<long long>(render_update(&views[i], &s, &BENCH_MODES[i].mode, out));
  damage_clear(&screen_damage);
  for (int t = 0; t < 2; ++t)
    plain_bytes[t] +=
        static_cast<long long>(plain_diff(&plain[t], screenaddr, console.x, console.y, t == 1));
}

int device_read_key() {
  if (keys.empty()) std::abort();  // the script and the run disagree
  const int k = keys.front();
  keys.pop_front();
  return k;
}

namespace {

void ScriptedBallot(benchmark::State& state) {
  static const char SETTINGS[] =
      "board_name = Solar Flare\nboard_phone = 555.0142.2027\nboard_login = sunburn\n"
      "board_password = summer27\nupload_channel = #sunburn\nupload_bot = Helio\n";
  char error[SETTINGS_ERROR_MAX];
  if (!parse_upload_settings(SETTINGS, sizeof SETTINGS - 1, "bench", false, &upload_settings,
                             error)) {
    state.SkipWithError(error);
    return;
  }
  char dir[] = "/tmp/ballot-bench-XXXXXX";
  char old[4096];
  if (mkdtemp(dir) == nullptr || getcwd(old, sizeof old) == nullptr || chdir(dir) != 0) {
    state.SkipWithError("no directory for the ballot file");
    return;
  }
  for (auto _ : state) {
    for (TermView& v : views) term_view_reset(&v);
    for (PlainTerminal& p : plain) p = PlainTerminal{};
    std::memset(bytes, 0, sizeof bytes);
    std::memset(plain_bytes, 0, sizeof plain_bytes);
    keys.clear();
    script_ballot();
    console_reset();
    screen_type();
    Opener();
    Topics();
    Vote();
    CloseScr();
    device_present();  // the notice, as the end of the run shows it
  }
  if (chdir(old) != 0) state.SkipWithError("cannot go back");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  for (int i = 0; i < MODE_COUNT; ++i) {
    const double yardstick = static_cast<double>(plain_bytes[BENCH_MODES[i].mode.truecolor]);
    state.counters[std::string(BENCH_MODES[i].name) + "_bytes"] = static_cast<double>(bytes[i]);
    state.counters[std::string(BENCH_MODES[i].name) + "_vs_plain_diff"] =
        static_cast<double>(bytes[i]) / yardstick;
  }
  state.counters["plain_diff_16colour_bytes"] = static_cast<double>(plain_bytes[0]);
  state.counters["plain_diff_24bit_bytes"] = static_cast<double>(plain_bytes[1]);
}

BENCHMARK(ScriptedBallot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
