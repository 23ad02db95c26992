// .bin: the screen's cells as they lie in video memory, 4000 bytes, then
// SAUCE saying binary text 80 columns wide.
#include <cstring>

#include "art/art_formats.h"
#include "art/sauce_checks.h"

namespace {
// Binary text gives its width in column pairs, so 80 columns are stored as 40; the reader doubles
// the value again for its message.
constexpr unsigned PAGE_WIDTH_CODE = SCREEN_COLS / 2;  // binary text's file type
}

std::vector<unsigned char> write_bin_file(const ArtImage& image) {
  std::vector<unsigned char> out(image.cells, image.cells + SCREEN_BYTES);
  SauceRecord record{};
  record.info = image.info;
  record.data_type = sauce::DATA_BINARY_TEXT;
  record.file_type = PAGE_WIDTH_CODE;
  std::memcpy(record.font, sauce::FONT_VGA, sizeof sauce::FONT_VGA);
  // Must come after the cells are in place: append_sauce records the size `out` has on entry as
  // the content's length.
  append_sauce(out, record);
  return out;
}

bool read_bin_file(const char* file, const unsigned char* data, std::size_t length, ArtImage* image,
                   ArtReport* report) {
  PageSauce sauce;
  if (!read_page_sauce(file, data, length, &sauce, &image->info, report)) return false;
  const SauceRecord& record = sauce.record;
  if (sauce.typed) {
    if (record.data_type != sauce::DATA_BINARY_TEXT)
      return art_fail(report, file, "its SAUCE record says data type %d, not binary text (%d)",
                      record.data_type, sauce::DATA_BINARY_TEXT);
    if (record.file_type != PAGE_WIDTH_CODE)
      return art_fail(report, file, "is %d columns wide: a page is %d", 2 * record.file_type,
                      SCREEN_COLS);
  }
  // Cells come in pairs of bytes, so an odd length ending in the
  // end-of-file byte ends in that byte, not in a cell.
  std::size_t content = sauce.content_length;
  if (content % 2 == 1 && data[content - 1] == sauce::END_OF_FILE) --content;
  const std::size_t row_bytes = 2 * SCREEN_COLS;
  const std::size_t rows = content / row_bytes;
  if (content % row_bytes != 0)
    return art_fail(report, file,
                    "is cut short: %zu bytes of cells end inside row %zu (a row of %d is %zu "
                    "bytes)",
                    content, rows + 1, SCREEN_COLS, row_bytes);
  if (rows == 0) return art_fail(report, file, "holds no cells");
  if (rows > static_cast<std::size_t>(SCREEN_ROWS))
    return art_fail(report, file, "is %d x %zu: a page is %d x %d at most", SCREEN_COLS, rows,
                    SCREEN_COLS, SCREEN_ROWS);
  clear_cells(image->cells);
  std::memcpy(image->cells, data, content);
  return check_attributes(file, *image, sauce.ice_colours, report);
}
