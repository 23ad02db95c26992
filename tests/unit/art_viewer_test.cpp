// The exported pages as a real art viewer reads them: ansilove, started
// by the test, reads back each file's SAUCE record and renders the .ans and
// the .xb exactly as the .bin, pixel for pixel.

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
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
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

TEST(ArtViewer, ReadsEveryExportedPagesSauceAndShowsEveryFormatAlike) {
  ASSERT_NE(run("command -v ansilove"), "")
      << "ansilove is not installed (tools/install-deps.sh test)";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    const PageImage& page = PAGE_IMAGES[i];
    SCOPED_TRACE(page.name);
    // One object serves page after page, so each pass overwrites the cells and resets info.
    static ArtImage image;
    clear_cells(screenaddr);
    uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
    std::memcpy(image.cells, screenaddr, SCREEN_BYTES);
    image.info = ArtInfo{};
    std::snprintf(image.info.title, sizeof image.info.title, "%s", page.name);
    std::snprintf(image.info.author, sizeof image.info.author, "Quill");
    std::snprintf(image.info.group, sizeof image.info.group, "Kiln");
    std::snprintf(image.info.date, sizeof image.info.date, "20270814");
    std::map<std::string, Picture> pictures;
    for (const ArtFormat& format : ART_FORMATS) {
      const std::string ext = format.extension;
      const fs::path file = dir.path / (std::string(page.name) + ext);
      write_file(file, format.write(image));
      const auto sauce = sauce_seen(file);
      // A missing field compares as an empty string, so it is reported as a mismatch instead of
      // at() throwing.
      EXPECT_EQ(sauce.count("Id") ? sauce.at("Id") : "", "SAUCE v00") << ext;
      EXPECT_EQ(sauce.count("Title") ? sauce.at("Title") : "", page.name) << ext;
      EXPECT_EQ(sauce.count("Author") ? sauce.at("Author") : "", "Quill") << ext;
      EXPECT_EQ(sauce.count("Group") ? sauce.at("Group") : "", "Kiln") << ext;
      EXPECT_EQ(sauce.count("Date") ? sauce.at("Date") : "", "20270814") << ext;
      // want.at(ext) throws for an extension without an entry, so a format added to ART_FORMATS
      // needs one here. For binary text, SAUCE keeps half the width in the file type: 40 means 80
      // columns.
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

      const fs::path png = dir.path / (std::string(page.name) + ext + ".png");
      // A binary text file's width is the viewer's to be told.
      const std::string columns = ext == ".bin" ? " -c 80" : "";
      run("ansilove -q" + columns + " -o '" + png.string() + "' '" + file.string() + "'");
      pictures[ext] = read_png(png);
    }
    const Picture& bin = pictures[".bin"];
    // The fixed size also catches a rendering that failed: three empty pictures would agree with
    // one another. 80 columns of 8 pixels make 640.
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
