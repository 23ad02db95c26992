// preview: writes pages built into the program as viewers read them.
//
//   preview [--shown] OUTDIR [NAME...]
//
// Each page is painted with the program's own decoder on a cleared screen
// and written as OUTDIR/NAME.bin (the 4000-byte cell dump) and
// OUTDIR/NAME.ans; with no names, every built page. With --shown, a page
// that has a prompt gets it, as the voter sees the page.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/screen_page.h"
#include "console/video.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/output_file.h"
#include "tools/screen_dump.h"

namespace {

const PageImage* find_page(const char* name) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, name) == 0) return &PAGE_IMAGES[i];
  return nullptr;
}

bool shown = false;

bool write_page(const char* dir, const PageImage& page) {
  clear_cells(screenaddr);
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
  if (shown && page.prompt_row >= 0)
    q_write(PROMPT_TEXT, static_cast<signed char>(page.prompt_row), PROMPT_COLUMN, PROMPT_ATTR);
  const std::string base = std::string(dir) + "/" + page.name;
  static unsigned char ansi[ANSI_FILE_MAX];
  const std::size_t length = screen_to_ansi(screenaddr, page.name, sauce_date_today().date, ansi);
  return write_output_file((base + ".bin").c_str(), screenaddr, SCREEN_BYTES) &&
         write_output_file((base + ".ans").c_str(), ansi, length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--shown") == 0) {
    shown = true;
    screen_type();  // the prompt's writer needs its video segment
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview [--shown] OUTDIR [NAME...]\n");
    return 2;
  }
  // Every name is checked before anything is written.
  for (int i = 2; i < argc; ++i)
    if (!find_page(argv[i])) {
      std::fprintf(stderr, "preview: no page named %s is built in\n", argv[i]);
      return 1;
    }
  if (argc == 2) {
    for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
      if (!write_page(argv[1], PAGE_IMAGES[i])) return 1;
  } else {
    for (int i = 2; i < argc; ++i)
      if (!write_page(argv[1], *find_page(argv[i]))) return 1;
  }
  return 0;
}
