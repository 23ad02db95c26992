// Bytes sent to the terminal: a page on a blank screen, a change from one
// page to the next (beside the plain diff's bytes for the same change), a
// typed character. Figures, not pass or fail.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "console/conio.h"
#include "console/render.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tests/bench/bench_modes.h"
#include "tests/bench/plain_diff.h"

namespace {

char out[RENDER_BUFFER_BYTES];

// A cleared screen with the page painted, as the program shows it; the
// writers mark what they write.
void paint(const PageImage& page) {
  textattr(0x07);
  clrscr();
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
}

std::size_t present(TermView* v, const RenderMode& mode, int x = 1, int y = 1,
                    int shape = NOCURSOR) {
  const ScreenState s{screenaddr, x, y, shape, 0, &screen_damage};
  const std::size_t n = render_update(v, &s, &mode, out);
  damage_clear(&screen_damage);
  return n;
}

void PageOnBlankScreen(benchmark::State& state, const RenderMode* mode) {
  const PageImage& page = PAGE_IMAGES[state.range(0)];
  std::size_t bytes = 0;
  for (auto _ : state) {
    TermView v;
    term_view_reset(&v);
    console_reset();
    present(&v, *mode);  // the blank screen the run starts from
    paint(page);
    bytes = present(&v, *mode);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(page.name);
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Every page after the one before, as the run shows them.
void PageToNextPage(benchmark::State& state, const RenderMode* mode) {
  std::size_t total = 0, plain = 0, worst = 0;
  for (auto _ : state) {
    TermView v;
    term_view_reset(&v);
    PlainTerminal p;
    paint(PAGE_IMAGES[0]);
    present(&v, *mode);
    plain_diff(&p, screenaddr, 1, 1, mode->truecolor);
    total = plain = worst = 0;
    for (int i = 1; i < PAGE_IMAGE_COUNT; ++i) {
      paint(PAGE_IMAGES[i]);
      const std::size_t n = present(&v, *mode);
      total += n;
      worst = n > worst ? n : worst;
      plain += plain_diff(&p, screenaddr, 1, 1, mode->truecolor);
    }
    benchmark::DoNotOptimize(total);
  }
  const double changes = PAGE_IMAGE_COUNT - 1;
  state.counters["bytes_per_change"] = static_cast<double>(total) / changes;
  state.counters["plain_diff_per_change"] = static_cast<double>(plain) / changes;
  state.counters["vs_plain_diff"] = static_cast<double>(total) / static_cast<double>(plain);
  state.counters["largest_change"] = static_cast<double>(worst);
}

void TypedCharacter(benchmark::State& state, const RenderMode* mode) {
  const PageImage* form = &PAGE_IMAGES[0];
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, "_1B") == 0) form = &PAGE_IMAGES[i];
  std::size_t bytes = 0;
  for (auto _ : state) {
    TermView v;
    term_view_reset(&v);
    paint(*form);
    present(&v, *mode, 7, 7, NORMALCURSOR);
    // Characters typed into a field: one cell each, the cursor moving on.
    gotoxy(7, 7);
    textattr(0x08);
    putch('a');
    bytes = present(&v, *mode, 8, 7, NORMALCURSOR);
    putch('b');
    bytes += present(&v, *mode, 9, 7, NORMALCURSOR);
    bytes /= 2;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The time of the update after one typed character, the screen's marks
// telling the renderer where to look, beside a look at the whole screen.
void UpdateAfterTypedKey(benchmark::State& state, bool marked) {
  const RenderMode mode{};
  TermView v;
  term_view_reset(&v);
  paint(PAGE_IMAGES[0]);
  present(&v, mode, 7, 7, NORMALCURSOR);
  textattr(0x08);
  int i = 0;
  for (auto _ : state) {
    gotoxy(7 + i % 31, 7);
    putch('a' + i % 26);
    const ScreenState s{screenaddr,   8 + i % 31, 7,
                        NORMALCURSOR, 0,          marked ? &screen_damage : nullptr};
    benchmark::DoNotOptimize(render_update(&v, &s, &mode, out));
    damage_clear(&screen_damage);
    ++i;
  }
}
BENCHMARK_CAPTURE(UpdateAfterTypedKey, marked_cells, true);
BENCHMARK_CAPTURE(UpdateAfterTypedKey, whole_screen, false);

void register_all() {
  for (const BenchMode& m : BENCH_MODES) {
    auto* b = benchmark::RegisterBenchmark((std::string("PageOnBlankScreen/") + m.name).c_str(),
                                           PageOnBlankScreen, &m.mode);
    for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) b->Arg(i);
    benchmark::RegisterBenchmark((std::string("PageToNextPage/") + m.name).c_str(), PageToNextPage,
                                 &m.mode);
    benchmark::RegisterBenchmark((std::string("TypedCharacter/") + m.name).c_str(), TypedCharacter,
                                 &m.mode);
  }
}

}  // namespace

// Registered before main runs, beside the benchmarks of the other files.
const bool registered = (register_all(), true);
