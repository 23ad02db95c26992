// Importing art files as page sources: every page through every format
// and back, the keys a changed page gets, and the pages' own refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "art/art_formats.h"
#include "art/sauce_format.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/crunch_image.h"
#include "tools/page_import.h"
#include "tools/page_source.h"
#include "tools/screen_dump.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The program's own page sources are the test data, so editing a page there changes what these
// tests run on.
const std::filesystem::path PAGES = std::filesystem::path(BALLOT_SOURCE_DIR) / "screen/pages";

// Binary mode keeps CR LF as it stands, which the byte-for-byte comparisons need. A file that
// can't be opened gives an empty string, not a failure, so a wrong path shows up only in a later
// check.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The artist's view of a page source: its cells on a cleared screen.
ArtImage image_of(const std::string& name, const std::string& text) {
  // Static, so the page takes no stack. The next call overwrites it, which is why the cells and
  // the info are copied into the image that is returned.
  static PageSource page;
  PageSourceError error;
  const std::string file = name + ".page";
  EXPECT_TRUE(parse_page_source(file.c_str(), text.data(), text.size(), &page, &error))
      << error.message;
  ArtImage image{};
  paint_page_cells(page, image.cells);
  image.info = page.info;
  return image;
}

// A null existing source asks for a new page, whose prompt row comes from prompt_row. With an
// existing source the row stays NO_PROMPT and the page's own prompt line counts. Only WRITTEN
// gives true; a refusal gives false with its message in error.
bool import(const std::string& file, const Bytes& data, const std::string& name,
            const std::string* existing, std::string* source, std::string* error,
            int prompt_row = NO_PROMPT) {
  // The request holds pointers into the caller's strings and bytes, so those must outlive the call
  // to import_page.
  const ImportRequest request{file.c_str(), data.data(), data.size(),
                              name.c_str(), existing,    prompt_row};
  return import_page(request, source, error) == ImportResult::WRITTEN;
}

// The program's decoder painting the source's crunched image on a cleared
// screen: what the voter would see of the artist's file.
void decode_source(const std::string& name, const std::string& text, unsigned char* cells) {
  // A source that doesn't parse makes the ASSERT below return from this helper alone: the caller
  // carries on, with cells not written.
  static PageSource page;
  PageSourceError error;
  const std::string file = name + ".page";
  ASSERT_TRUE(parse_page_source(file.c_str(), text.data(), text.size(), &page, &error))
      << error.message;
  static unsigned char image[CRUNCHED_IMAGE_MAX];
  const std::size_t length = crunch_image(page, image);
  // screenaddr is shared by the whole test program, so what an earlier page left there has to go
  // before the decoder paints.
  clear_cells(screenaddr);
  // The decoder takes the length in 16 bits, so a crunched image must stay below 65536 bytes for
  // the count to survive the cast.
  uncrunch(image, screenaddr, static_cast<std::uint16_t>(length));
  std::memcpy(cells, screenaddr, SCREEN_BYTES);
}

// Two promises are checked for each page and format. Over its own source an import must give back
// the same text. As a new page there is no text to keep, so only the painted cells can be
// compared.
TEST(PageImport, EveryPageInEveryFormatComesBackByteForByte) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    const std::string name = PAGE_IMAGES[i].name;
    const std::string source = read_file(PAGES / (name + ".page"));
    const ArtImage image = image_of(name, source);
    // The loop runs over the table of formats, so a format added there is tested here with no
    // change.
    for (const ArtFormat& format : ART_FORMATS) {
      const std::string file = name + format.extension;
      const Bytes data = format.write(image);
      std::string again, error;
      // The existing source is where comments, spare keys and line ends come from. No cell differs
      // from it, so none of its bytes may change.
      ASSERT_TRUE(import(file, data, name, &source, &again, &error)) << error;
      EXPECT_EQ(again, source) << file << " over its own source";

      // As a new page: a source of its own that paints the artist's cells.
      std::string fresh;
      // Without a source to read it from, the prompt row has to come from the page table. The keys
      // may differ from the shipped page's, so the text is not compared.
      ASSERT_TRUE(import(file, data, name, nullptr, &fresh, &error, PAGE_IMAGES[i].prompt_row))
          << error;
      static unsigned char cells[SCREEN_BYTES];
      decode_source(name, fresh, cells);
      // SCREEN_BYTES covers glyphs and attributes, so a blank with the wrong attribute fails as
      // well.
      EXPECT_EQ(std::memcmp(cells, image.cells, SCREEN_BYTES), 0) << file << " as a new page";
    }
  }
}

// A small page, and the same with one change.
const char* const SMALL =
    "# a comment that stays\n"
    "page T\n"
    "prompt 23\n"
    "title Small\n"
    "\n"
    "colours\n"
    "a 0E  the yellow of the logo\n"
    "b 0E  a second key for the same yellow\n"
    "end\n"
    "\n"
    "art\n"
    "xy\n"
    "\n"
    "zz\n"
    "end\n"
    "\n"
    "paint\n"
    "ab\n"
    "\n"
    "ba\n"
    "end\n";

// A cell is two bytes, glyph then attribute, at 2 * (row * SCREEN_COLS + column), with rows and
// columns counted from 0. The first change therefore touches only the attribute of the second z,
// on the third line of art.
TEST(PageImport, AChangedCellChangesItsRowAndAddsOnlyItsKey) {
  const std::string source = SMALL;
  ArtImage image = image_of("T", source);
  // Row 2, column 1 turns white on blue; row 3 gets a yellow glyph.
  image.cells[2 * (2 * SCREEN_COLS + 1) + 1] = 0x1F;
  // Row 3 lies below the source's last line of art, so the import has to add a line to the art
  // block and one to the paint block.
  image.cells[2 * (3 * SCREEN_COLS + 4)] = 'q';
  image.cells[2 * (3 * SCREEN_COLS + 4) + 1] = 0x0E;
  std::string again, error;
  ASSERT_TRUE(import("t.bin", write_bin_file(image), "T", &source, &again, &error)) << error;
  // In row 2 the paint "ba" becomes "b0": the untouched cell keeps b, though a means the same
  // yellow, and white on blue gets the new key 0. Row 3 is new: its four blanks need light grey on
  // black, hence w, and the yellow q takes a, the first of the two yellow keys. The comments
  // beside the old keys stay.
  EXPECT_EQ(again,
            "# a comment that stays\n"
            "page T\n"
            "prompt 23\n"
            "title Small\n"
            "\n"
            "colours\n"
            "a 0E  the yellow of the logo\n"
            "b 0E  a second key for the same yellow\n"
            "0 1F  white on blue\n"
            "w 07  light grey on black\n"
            "end\n"
            "\n"
            "art\n"
            "xy\n"
            "\n"
            "zz\n"
            "    q\n"
            "end\n"
            "\n"
            "paint\n"
            "ab\n"
            "\n"
            "b0\n"
            "wwwwa\n"
            "end\n");
}

// A source written with CR LF line ends keeps them, new lines included.
TEST(PageImport, ASourceWithCrLfLineEndsKeepsThem) {
  std::string crlf;
  // Each LF becomes CR LF and the other characters are copied, so the page is the same as SMALL
  // but for its line ends.
  for (const char* c = SMALL; *c; ++c)
    crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  ArtImage image = image_of("T", crlf);
  std::string again, error;
  ASSERT_TRUE(import("t.xb", write_xbin_file(image), "T", &crlf, &again, &error)) << error;
  EXPECT_EQ(again, crlf);
  // A glyph at the start of row 3 forces new lines into art and paint, and those must take the
  // source's line ends too.
  image.cells[2 * (3 * SCREEN_COLS)] = 'n';
  image.cells[2 * (3 * SCREEN_COLS) + 1] = 0x0E;
  ASSERT_TRUE(import("t.xb", write_xbin_file(image), "T", &crlf, &again, &error)) << error;
  EXPECT_NE(again.find("\r\nzz\r\nn\r\nend\r\n"), std::string::npos) << again;
  // With CR LF throughout, an empty line reads CR LF CR LF. Two LFs side by side thus mean that an
  // empty line was written with LF alone.
  EXPECT_EQ(again.find("\n\n"), std::string::npos) << "a line end without its CR";
}

// The colours are listed by attribute value, not by where they first appear: 0F is the first cell
// on the screen but the third key. The three greys and white on black get letters, the two colours
// on other papers the digits 0 and 1. Read back, W1KW0w gives 0F, 4E, 08, 0F, 17 and 07, the order
// of attrs.
TEST(PageImport, ANewPageGetsReadableKeysInOrderOfColour) {
  ArtImage image{};
  clear_cells(image.cells);
  const unsigned char attrs[] = {0x0F, 0x4E, 0x08, 0x0F, 0x17, 0x07};
  for (int col = 0; col < 6; ++col) {
    // Glyph DB is the full block, which the source's art shows as its UTF-8 character.
    image.cells[2 * col] = 0xDB;
    image.cells[2 * col + 1] = attrs[col];
  }
  // Title, author and date have to travel inside the art file to reach the new source; the prompt
  // row is not in the image and comes with the request.
  std::snprintf(image.info.title, sizeof image.info.title, "Dawn");
  std::snprintf(image.info.author, sizeof image.info.author, "Ochre");
  std::snprintf(image.info.date, sizeof image.info.date, "20270601");
  std::string source, error;
  ASSERT_TRUE(import("n.xb", write_xbin_file(image), "N", nullptr, &source, &error, 24)) << error;
  EXPECT_EQ(source,
            "page N\n"
            "prompt 24\n"
            "title Dawn\n"
            "author Ochre\n"
            "date 20270601\n"
            "\n"
            "colours\n"
            "w 07  light grey on black\n"
            "K 08  dark grey on black\n"
            "W 0F  white on black\n"
            "0 17  light grey on blue\n"
            "1 4E  yellow on red\n"
            "end\n"
            "\n"
            "art\n"
            "██████\n"
            "end\n"
            "\n"
            "paint\n"
            "W1KW0w\n"
            "end\n");
}

TEST(PageImport, APageMayNotPaintThePromptOrAFormsFields) {
  const std::string small = SMALL;
  std::string source, error;
  // The prompt's cells are free from its first one on; beside it, or on
  // another row, art is welcome. A new page's row comes from the request.
  const struct {
    int prompt_row;  // NO_PROMPT: the page's own, 23
    int row, col;
    bool taken;
  } cells[] = {
      {NO_PROMPT, 23, 31, true},  {NO_PROMPT, 23, 32, false}, {NO_PROMPT, 23, 47, false},
      {NO_PROMPT, 23, 60, false}, {NO_PROMPT, 23, 79, false}, {NO_PROMPT, 22, 32, true},
      {NO_PROMPT, 24, 32, true},  {24, 24, 32, false},        {24, 24, 31, true},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.col));
    // A row in the table marks a new page, imported with no source. The other cases go over SMALL,
    // whose prompt line says 23.
    const bool fresh = c.prompt_row != NO_PROMPT;
    // Painted afresh for each case, or the x of the case before would still be there and could
    // cause the refusal.
    ArtImage image = image_of("T", small);
    image.cells[2 * (c.row * SCREEN_COLS + c.col)] = 'x';
    EXPECT_EQ(import("t.ans", write_ansi_file(image), "T", fresh ? nullptr : &small, &source,
                     &error, c.prompt_row),
              c.taken)
        << error;
    if (!c.taken) {
      EXPECT_EQ(error, "t.ans: paints the prompt's cells: row " + std::to_string(c.row) +
                           " column " + std::to_string(c.col) + " holds art, and row " +
                           std::to_string(c.row) + " must stay clear from column 32 on");
    }
  }

  // Only the glyph of one field cell changes here; its attribute stays, and that is already enough
  // for a refusal.
  const std::string form = read_file(PAGES / "_2B.page");
  ArtImage typed = image_of("_2B", form);
  typed.cells[2 * (8 * SCREEN_COLS + 50)] = 'A';
  EXPECT_FALSE(import("f.bin", write_bin_file(typed), "_2B", &form, &source, &error));
  EXPECT_EQ(error,
            "f.bin: paints a form's field cells: row 8 column 50 must show the empty field "
            "(glyph 250 in attribute 8)");
  // Found by fuzzing: a row of art that reads "end" would end the art block.
  const std::string end_row = "\r\n\r\nend";
  // Two empty lines put the word on row 2, as rows count from 0. It is refused since the page
  // source would take that line as the end of its art.
  EXPECT_FALSE(
      import("e.ans", Bytes(end_row.begin(), end_row.end()), "E", nullptr, &source, &error));
  EXPECT_EQ(
      error,
      "e.ans: row 2 reads \"end\" alone, which ends a block of a page source: change a cell of it");
  // The bytes are those of the .bin refused above for its field cell. The message now speaks of
  // the file's name instead, so the extension is judged before the cells.
  EXPECT_FALSE(import("f.txt", write_bin_file(typed), "_2B", &form, &source, &error));
  EXPECT_EQ(error, "f.txt: not a .bin, .xb or .ans file");
}

// The tool as an artist runs it: the page written where -o says, a
// refusal leaving the source as it was, an unchanged page left alone.
TEST(PageImport, TheToolWritesOrRefusesAndLeavesTheSourceAlone) {
  // mkdtemp writes the chosen name over the X's, so this must be an array and not a pointer to a
  // literal.
  char dir_name[] = "/tmp/import-tool-XXXXXX";
  ASSERT_NE(mkdtemp(dir_name), nullptr);
  const std::filesystem::path dir = dir_name;
  const std::filesystem::path page = dir / "T.page";
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // tool runs.
  std::ofstream(page, std::ios::binary) << SMALL;
  ArtImage image = image_of("T", SMALL);
  auto save = [&](const char* name, const Bytes& data) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
  };
  // Gives the tool's exit status, or -1 if it did not exit by itself, so a crash matches neither
  // the 0 nor the 1 expected below.
  auto import_tool = [&](const char* file) {
    const std::string command = std::string(IMPORT_EXE) + " -o " + page.string() + " " +
                                (dir / file).string() + " T >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  save("same.xb", write_xbin_file(image));
  EXPECT_EQ(import_tool("same.xb"), 0);
  EXPECT_EQ(read_file(page), SMALL);

  image.cells[2 * (23 * SCREEN_COLS + 40)] = 'x';  // over the prompt
  save("prompt.bin", write_bin_file(image));
  EXPECT_EQ(import_tool("prompt.bin"), 1);
  EXPECT_EQ(read_file(page), SMALL);

  // The prompt's cell has to be blank again, or the next import would be refused for it too. Its
  // attribute was never changed.
  image.cells[2 * (23 * SCREEN_COLS + 40)] = ' ';
  // Column 5 of row 0. The source's row holds xy, so columns 2 to 4 become the three spaces looked
  // for below.
  image.cells[2 * 5] = 'v';
  save("changed.ans", write_ansi_file(image));
  EXPECT_EQ(import_tool("changed.ans"), 0);
  const std::string changed = read_file(page);
  EXPECT_NE(changed.find("\nxy   v\n"), std::string::npos) << changed;
  EXPECT_EQ(import_tool("missing.bin"), 1);
  EXPECT_EQ(read_file(page), changed);

  // A file taken with a warning: the page written, the warning on stderr.
  Bytes flagged = write_ansi_file(image);
  // The SAUCE record is the last thing in the file, so its flags byte is found by counting back
  // from the end.
  flagged[flagged.size() - sauce::RECORD_SIZE + sauce::FLAGS] |= sauce::FLAG_ICE_COLOURS;
  save("flagged.ans", flagged);
  // popen reads only standard output, so standard error is joined to it to catch the warning.
  const std::string flagged_run = std::string(IMPORT_EXE) + " -o " + page.string() + " " +
                                  (dir / "flagged.ans").string() + " T 2>&1";
  std::string said;
  if (std::FILE* p = popen(flagged_run.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) said += buffer;
    // A warning is not a refusal: the tool still exits with 0.
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_NE(said.find("flagged.ans: says iCE colours, but no cell needs a bright paper: taken as "
                      "it is (warning)\n"),
            std::string::npos)
      << said;
  std::filesystem::remove_all(dir);
}

}  // namespace
