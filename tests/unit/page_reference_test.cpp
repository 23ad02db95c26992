// Every built page against its reference (tests/pages/NAME.cells): the
// cells it paints on a cleared screen, so that no colour or glyph of any
// page changes unless the art was meant to change. After a change on
// purpose, tools/page-references.sh writes the references again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/screen_dump.h"

namespace {

// Both tests meet here: the first reads one file per built page from this directory, the second
// lists the directory to find files that belong to no page.
const std::filesystem::path REFERENCES = std::filesystem::path(BALLOT_SOURCE_DIR) / "tests/pages";

// A file that can't be opened gives an empty vector, because the iterators of a failed stream
// yield nothing. The caller's size check therefore catches a missing reference as well as a short
// one.
std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageReference, EveryBuiltPagePaintsExactlyItsReference) {
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    const PageImage& page = PAGE_IMAGES[i];
    SCOPED_TRACE(page.name);
    const std::vector<unsigned char> reference =
        read_file(REFERENCES / (std::string(page.name) + ".cells"));
    // This must be an ASSERT: the loop below reads SCREEN_BYTES bytes from the reference, so a
    // shorter one would be read past its end.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(SCREEN_BYTES))
        << "no reference, or a short one";
    // All pages are painted into the same screen memory, so without this a cell the page leaves
    // alone would still show the page before.
    clear_cells(screenaddr);
    uncrunch(page.data, screenaddr, static_cast<std::uint16_t>(page.length));
    int wrong = 0;
    for (int cell = 0; cell < SCREEN_CELLS; ++cell) {
      // A cell is two bytes, the character and then its attribute, in the screen and in the
      // reference alike. With 80 columns, cell 165 is row 2, column 5, at byte 330.
      const unsigned char* built = screenaddr + 2 * cell;
      const unsigned char* ref = reference.data() + 2 * cell;
      // The count rises only for a cell that differs, as && stops before it otherwise. The first
      // five are reported one by one; the rest only add to the total.
      if ((built[0] != ref[0] || built[1] != ref[1]) && ++wrong <= 5)
        ADD_FAILURE() << page.name << " row " << cell / SCREEN_COLS << " column "
                      << cell % SCREEN_COLS << ": built " << int{built[0]} << "/" << int{built[1]}
                      << ", reference " << int{ref[0]} << "/" << int{ref[1]};
    }
    EXPECT_EQ(wrong, 0) << page.name << " differs from its reference in " << wrong
                        << " cells; if the art changed on purpose, run tools/page-references.sh";
  }
}

TEST(PageReference, EveryReferenceIsABuiltPage) {
  std::set<std::string> built;
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) built.insert(PAGE_IMAGES[i].name);
  int references = 0;
  for (const auto& entry : std::filesystem::directory_iterator(REFERENCES)) {
    if (entry.path().extension() != ".cells") continue;
    ++references;
    EXPECT_TRUE(built.count(entry.path().stem().string())) << entry.path() << " has no built page";
  }
  // With the check above, this makes the match hold both ways: no reference without a page, and as
  // many references as pages.
  EXPECT_EQ(references, PAGE_IMAGE_COUNT);
}

}  // namespace
