// preview: writes pages built into the program as viewers read them.
//
//   preview [--cells] OUTDIR [NAME...]
//
// Each page is painted with the program's own decoder on a cleared screen
// and written as OUTDIR/NAME.bin (the 4000-byte cell dump) and
// OUTDIR/NAME.ans; with no names, every built page. With --cells only the
// bare cell dump is written, as OUTDIR/NAME.cells: the pages' references.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/output_file.h"
#include "tools/screen_dump.h"

namespace {

bool cells_only = false;

const PageImage* find_page(const char* name) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, name) == 0) return &PAGE_IMAGES[i];
  return nullptr;
}

bool write_page(const char* dir, const PageImage& page) {
  clear_cells(screenaddr);
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
  const std::string base = std::string(dir) + "/" + page.name;
  if (cells_only) return write_output_file((base + ".cells").c_str(), screenaddr, SCREEN_BYTES);
  static unsigned char ansi[ANSI_FILE_MAX];
  const std::size_t length = screen_to_ansi(screenaddr, page.name, sauce_date_today().date, ansi);
  return write_output_file((base + ".bin").c_str(), screenaddr, SCREEN_BYTES) &&
         write_output_file((base + ".ans").c_str(), ansi, length);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--cells") == 0) {
    cells_only = true;
    ++first;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: preview [--cells] OUTDIR [NAME...]\n");
    return 2;
  }
  const char* dir = argv[first];
  // Every name is checked before anything is written.
  for (int i = first + 1; i < argc; ++i)
    if (!find_page(argv[i])) {
      std::fprintf(stderr, "preview: no page named %s is built in\n", argv[i]);
      return 1;
    }
  if (argc == first + 1) {
    for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
      if (!write_page(dir, PAGE_IMAGES[i])) return 1;
  } else {
    for (int i = first + 1; i < argc; ++i)
      if (!write_page(dir, *find_page(argv[i]))) return 1;
  }
  return 0;
}
