// preview: writes pages built into the program as viewers read them.
//
//   preview [--shown] [--cells] OUTDIR [NAME...]
//
// Each page is painted with the program's own decoder on a cleared screen
// and written as OUTDIR/NAME.bin, OUTDIR/NAME.xb and OUTDIR/NAME.ans, each
// with its SAUCE record; with no names, every built page. With --shown, a
// page that has a prompt gets it, as the voter sees the page. With --cells
// only the bare 4000 bytes of cells are written, as OUTDIR/NAME.cells: the
// pages' references.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/screen_page.h"
#include "art/art_formats.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "screen/uncrunch.h"
#include "tools/output_file.h"
#include "tools/screen_dump.h"

namespace {

bool shown = false;
bool cells_only = false;

const PageImage* find_page(const char* name) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i)
    if (std::strcmp(PAGE_IMAGES[i].name, name) == 0) return &PAGE_IMAGES[i];
  return nullptr;
}

bool write_page(const char* dir, const PageImage& page) {
  clear_cells(screenaddr);
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
  if (shown && page.prompt_row >= 0)
    q_write(PROMPT_TEXT, static_cast<signed char>(page.prompt_row), PROMPT_COLUMN, PROMPT_ATTR);
  const std::string base = std::string(dir) + "/" + page.name;
  if (cells_only) return write_output_file((base + ".cells").c_str(), screenaddr, SCREEN_BYTES);
  static ArtImage image;
  std::memcpy(image.cells, screenaddr, SCREEN_BYTES);
  image.info = ArtInfo{};
  std::snprintf(image.info.title, sizeof image.info.title, "%s", page.title);
  std::snprintf(image.info.author, sizeof image.info.author, "%s", page.author);
  std::snprintf(image.info.group, sizeof image.info.group, "%s", page.group);
  std::snprintf(image.info.date, sizeof image.info.date, "%s", page.date);
  for (const ArtFormat& format : ART_FORMATS) {
    const std::vector<unsigned char> file = format.write(image);
    if (!write_output_file((base + format.extension).c_str(), file.data(), file.size()))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
    if (std::strcmp(argv[first], "--shown") == 0) {
      shown = true;
      screen_type();  // the prompt's writer needs its video segment
    } else if (std::strcmp(argv[first], "--cells") == 0) {
      cells_only = true;
    } else {
      break;
    }
  }
  if (first >= argc || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: preview [--shown] [--cells] OUTDIR [NAME...]\n");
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
