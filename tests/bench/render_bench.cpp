// Bytes sent to the terminal: a page on a blank screen, a change from one
// page to the next, a typed character. Figures, not pass or fail.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/render.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"

namespace {

const RenderMode MODE_16 = {false, false, false, false, false};
const RenderMode MODE_24 = {true, false, false, false, false};

char out[RENDER_BUFFER_BYTES];

void blank_view(TermView* v) {
  v->known = false;
  v->pen = -1;
  v->row = v->col = -1;
  v->shape = -1;
}

void paint(const PageImage& page) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    screenaddr[2 * i] = ' ';
    screenaddr[2 * i + 1] = 0x07;
  }
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
}

std::size_t present(TermView* v, const RenderMode& mode, int x = 1, int y = 1, int shape = NOCURSOR) {
  const ScreenState s{screenaddr, x, y, shape, 0};
  return render_update(v, &s, &mode, out);
}

void PageOnBlankScreen(benchmark::State& state, const RenderMode* mode) {
  const PageImage& page = PAGE_IMAGES[state.range(0)];
  std::size_t bytes = 0;
  for (auto _ : state) {
    TermView v;
    blank_view(&v);
    std::memset(screenaddr, 0, SCREEN_BYTES);
    for (int i = 0; i < SCREEN_CELLS; ++i) screenaddr[2 * i + 1] = 0x07;
    present(&v, *mode);  // the blank screen the run starts from
    paint(page);
    bytes = present(&v, *mode);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(page.name);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void PageToNextPage(benchmark::State& state, const RenderMode* mode) {
  std::size_t total = 0;
  for (auto _ : state) {
    TermView v;
    blank_view(&v);
    paint(PAGE_IMAGES[0]);
    present(&v, *mode);
    total = 0;
    for (int i = 1; i < PAGE_IMAGE_COUNT; ++i) {
      paint(PAGE_IMAGES[i]);
      total += present(&v, *mode);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["bytes_per_change"] = static_cast<double>(total) / (PAGE_IMAGE_COUNT - 1);
}

void TypedCharacter(benchmark::State& state, const RenderMode* mode) {
  const PageImage* form = &PAGE_IMAGES[0];
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, "_1B") == 0) form = &PAGE_IMAGES[i];
  std::size_t bytes = 0;
  for (auto _ : state) {
    TermView v;
    blank_view(&v);
    paint(*form);
    present(&v, *mode, 7, 7, NORMALCURSOR);
    // Characters typed into a field: one cell each, the cursor moving on.
    screenaddr[2 * (6 * SCREEN_COLS + 6)] = 'a';
    screenaddr[2 * (6 * SCREEN_COLS + 6) + 1] = 0x08;
    bytes = present(&v, *mode, 8, 7, NORMALCURSOR);
    // And the next one, as the cursor stands there already.
    screenaddr[2 * (6 * SCREEN_COLS + 7)] = 'b';
    screenaddr[2 * (6 * SCREEN_COLS + 7) + 1] = 0x08;
    bytes += present(&v, *mode, 9, 7, NORMALCURSOR);
    bytes /= 2;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void register_all() {
  const struct {
    const char* name;
    const RenderMode* mode;
  } modes[] = {{"16colour", &MODE_16}, {"24bit", &MODE_24}, {"ansisys", &ANSI_SYS_PROFILE}};
  for (const auto& m : modes) {
    auto* b = benchmark::RegisterBenchmark((std::string("PageOnBlankScreen/") + m.name).c_str(), PageOnBlankScreen, m.mode);
    for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) b->Arg(i);
    benchmark::RegisterBenchmark((std::string("PageToNextPage/") + m.name).c_str(), PageToNextPage, m.mode);
    benchmark::RegisterBenchmark((std::string("TypedCharacter/") + m.name).c_str(), TypedCharacter, m.mode);
  }
}

}  // namespace

// Registered before main runs, beside the benchmarks of the other files.
const bool registered = (register_all(), true);
