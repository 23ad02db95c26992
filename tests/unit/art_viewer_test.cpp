// The exported pages as real readers take them: ansilove, started by the
// test, reads back each file's SAUCE record and renders the .ans and the .xb
// exactly as the .bin, pixel for pixel; and the .ans catted into a
// terminal of today (libvterm, as xterm reads bytes) shows the page.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "art/art_formats.h"
#include "art/sauce_format.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tests/support/pc_colours.h"
#include "tests/support/vterm_screen.h"
#include "tools/screen_dump.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh directory under /tmp for as long as the object lives. mkdtemp writes the chosen
// name over the six X's, so the template is a writable array; on failure path stays empty, which
// the test checks before using it.
struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/art-viewer-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  // The error_code overload of remove_all reports failure without throwing, since an exception
  // that escaped a destructor would end the program.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Hands the command to the shell and returns what it printed, errors included. The exit status is
// dropped, and a failed popen gives an empty string. Callers put paths in single quotes because
// the shell parses the string.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// "Key: value" lines of ansilove -s, values without their padding.
std::map<std::string, std::string> sauce_seen(const fs::path& file) {
  std::map<std::string, std::string> fields;
  const std::string out = run("ansilove -s '" + file.string() + "'");
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t nl = out.find('\n', pos);
    // A last line without a newline still counts; it ends where the output ends.
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    // Splits at the first ": " only, so a value may hold another one. In "Id: SAUCE v00" the colon
    // is at 2 and the value starts at 4.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 2);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Any failure gives a picture of 0 by 0 with no pixels; a failed decode also throws away the
// buffer already sized for it.
Picture read_png(const fs::path& file) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return p;
  // Must stand between the two calls: begin fills in the file's own format, and this asks finish
  // to convert to three bytes a pixel. A page of 640 by 400 then takes 768000 bytes.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return Picture{};
  p.width = image.width;
  p.height = image.height;
  return p;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before ansilove opens it.
void write_file(const fs::path& path, const std::vector<unsigned char>& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A built page's cells, as the program paints them on a cleared screen.
void page_cells(const PageImage& page, ArtImage* image) {
  clear_cells(screenaddr);
  uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
  std::memcpy(image->cells, screenaddr, SCREEN_BYTES);
}

// A screen made to meet what tells DOS and a terminal apart: full rows
// followed by blank ones and by full ones, glyphs that are control codes
// to a terminal (in the first and the last column, one after another),
// and a last cell that is not blank.
void awkward_screen(ArtImage* image) {
  clear_cells(image->cells);
  auto put = [&](int row, int col, unsigned char ch, unsigned char attr) {
    image->cells[2 * (row * SCREEN_COLS + col)] = ch;
    image->cells[2 * (row * SCREEN_COLS + col) + 1] = attr;
  };
  for (int col = 0; col < SCREEN_COLS; ++col) {
    put(0, col, 0xDB, 0x1E);  // full, then a blank row
    put(2, col, 0xB0, 0x08);  // full, then full again
    put(3, col, 0xB1, 0x4F);
    put(24, col, 0xDC, 0x06);  // the last row, full
  }
  // Not the six an ANSI file shows look-alikes of (tab, line feed ...):
  // their look-alikes are among these.
  const unsigned char controls[] = {0x01, 0x07, 0x08, 0x0E, 0x0F, 0x10,
                                    0x11, 0x18, 0x19, 0x1F, 0x7F};
  for (std::size_t i = 0; i < sizeof controls; ++i) put(6, static_cast<int>(i), controls[i], 0x3C);
  put(7, 0, 0x1F, 0x2E);
  put(8, 79, 0x10, 0x5F);  // a full row ending in a control glyph
  for (int col = 0; col < 79; ++col) put(8, col, '-', 0x07);
  put(24, 79, 0x1E, 0x4E);
}

// What a terminal shows of a cell's colour, as a PC colour (default: the
// cleared screen's).
int pc_of(const VtColor& c, bool bold, int fallback) {
  if (c.is_default) return fallback;
  for (int pc = 0; pc < 16; ++pc)
    if (PC_COLOURS[pc].ansi == c.index + (bold && c.index < 8 ? 8 : 0)) return pc;
  return -1;
}

TEST(ArtViewer, TheAnsiFileCattedIntoATerminalShowsThePage) {
  std::vector<std::pair<std::string, ArtImage>> screens;
  static ArtImage image;
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    page_cells(PAGE_IMAGES[i], &image);
    screens.emplace_back(PAGE_IMAGES[i].name, image);
  }
  awkward_screen(&image);
  screens.emplace_back("a screen of awkward cells", image);
  for (const auto& [name, cells] : screens) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> file = write_ansi_file(cells);
    // What `type` shows in DOS, and the picture's bytes: up to the
    // end-of-file byte before the SAUCE record.
    const std::size_t content = file.size() - sauce::RECORD_SIZE - 1;
    ASSERT_EQ(file[content], sauce::END_OF_FILE);
    VtScreen vt;
    vt_open(&vt, SCREEN_ROWS, SCREEN_COLS, false);
    vt_feed(&vt, reinterpret_cast<const char*>(file.data()), content);
    int differing = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row)
      for (int col = 0; col < SCREEN_COLS; ++col) {
        const unsigned char* want = cells.cells + 2 * (row * SCREEN_COLS + col);
        const VtCell got = vt_cell(&vt, row, col);
        // A terminal acts on a control code instead of showing its glyph:
        // the cell shows its blank in its colours.
        const unsigned char glyph = want[0] < 0x20 || want[0] == 0x7F ? ' ' : want[0];
        const bool same = got.ch == glyph && pc_of(got.fg, got.bold, 7) == (want[1] & 0x0F) &&
                          pc_of(got.bg, false, 0) == (want[1] >> 4 & 0x07) && !got.blink &&
                          !got.reverse;
        if (!same && ++differing <= 3)
          ADD_FAILURE() << "row " << row << " column " << col << ": the terminal shows "
                        << static_cast<unsigned long>(got.ch) << ", the page " << int{want[0]}
                        << " in " << int{want[1]} << "\n"
                        << vt_dump(&vt);
      }
    EXPECT_EQ(differing, 0);
    int cursor_row = 0, cursor_col = 0;
    vt_cursor(&vt, &cursor_row, &cursor_col);
    EXPECT_EQ(cursor_row, SCREEN_ROWS - 1) << "the page ends on its last row";
    vt_close(&vt);
    if (HasFailure()) return;
  }
}

TEST(ArtViewer, ReadsEveryExportedPagesSauceAndShowsEveryFormatAlike) {
  ASSERT_NE(run("command -v ansilove"), "")
      << "ansilove is not installed (tools/install-deps.sh test)";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (int i = 0; i <= PAGE_IMAGE_COUNT; ++i) {
    static ArtImage image;
    const char* name = i < PAGE_IMAGE_COUNT ? PAGE_IMAGES[i].name : "AWKWARD";
    SCOPED_TRACE(name);
    if (i < PAGE_IMAGE_COUNT)
      page_cells(PAGE_IMAGES[i], &image);
    else
      awkward_screen(&image);
    image.info = ArtInfo{};
    std::snprintf(image.info.title, sizeof image.info.title, "%s", name);
    std::snprintf(image.info.author, sizeof image.info.author, "Quill");
    std::snprintf(image.info.group, sizeof image.info.group, "Kiln");
    std::snprintf(image.info.date, sizeof image.info.date, "20270814");
    std::map<std::string, Picture> pictures;
    for (const ArtFormat& format : ART_FORMATS) {
      const std::string ext = format.extension;
      const fs::path file = dir.path / (std::string(name) + ext);
      write_file(file, format.write(image));
      const auto sauce = sauce_seen(file);
      EXPECT_EQ(sauce.count("Id") ? sauce.at("Id") : "", "SAUCE v00") << ext;
      EXPECT_EQ(sauce.count("Title") ? sauce.at("Title") : "", name) << ext;
      EXPECT_EQ(sauce.count("Author") ? sauce.at("Author") : "", "Quill") << ext;
      EXPECT_EQ(sauce.count("Group") ? sauce.at("Group") : "", "Kiln") << ext;
      EXPECT_EQ(sauce.count("Date") ? sauce.at("Date") : "", "20270814") << ext;
      const std::map<std::string, std::map<std::string, std::string>> want = {
          {".bin", {{"Datatype", "5"}, {"Filetype", "40"}, {"Tinfos", "IBM VGA"}}},
          {".xb", {{"Datatype", "6"}, {"Filetype", "0"}}},
          {".ans",
           {{"Datatype", "1"},
            {"Filetype", "1"},
            {"Tinfo1", "80"},
            {"Tinfo2", "25"},
            {"Tinfos", "IBM VGA"}}},
      };
      for (const auto& [key, value] : want.at(ext))
        EXPECT_EQ(sauce.count(key) ? sauce.at(key) : "(none)", value) << ext << " " << key;

      const fs::path png = dir.path / (std::string(name) + ext + ".png");
      // A binary text file's width is the viewer's to be told.
      const std::string columns = ext == ".bin" ? " -c 80" : "";
      run("ansilove -q" + columns + " -o '" + png.string() + "' '" + file.string() + "'");
      pictures[ext] = read_png(png);
    }
    const Picture& bin = pictures[".bin"];
    EXPECT_EQ(bin.width, 640u);
    EXPECT_EQ(bin.height, 400u) << "25 rows of 16 pixels";
    for (const char* ext : {".ans", ".xb"}) {
      const Picture& other = pictures[ext];
      EXPECT_EQ(other.width, bin.width) << ext;
      EXPECT_EQ(other.height, bin.height) << ext;
      EXPECT_TRUE(other.rgb == bin.rgb) << ext << " is not shown pixel for pixel as the .bin";
    }
  }
}

}  // namespace
