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
                   ArtError* error) {
  SauceRecord record;
  bool found = false;
  std::size_t content = length;
  if (!read_page_sauce(file, data, length, &record, &found, &content, &image->info, error))
    return false;
  // A file without a record is accepted too; its length alone then has to show that it is one
  // page.
  if (found) {
    if (record.data_type != sauce::DATA_BINARY_TEXT)
      return art_fail(error, file, "its SAUCE record says data type %d, not binary text (%d)",
                      record.data_type, sauce::DATA_BINARY_TEXT);
    if (record.file_type != PAGE_WIDTH_CODE)
      return art_fail(error, file, "is %d columns wide: a page is %d", 2 * record.file_type,
                      SCREEN_COLS);
  }
  // The end-of-file byte before the record is not part of the cells.
  if (content == SCREEN_BYTES + 1 && data[SCREEN_BYTES] == sauce::END_OF_FILE)
    content = SCREEN_BYTES;
  if (content < SCREEN_BYTES)
    return art_fail(error, file, "is truncated: %zu bytes of cells, a page has %d (80 x 25)",
                    content, SCREEN_BYTES);
  // The row count drops any remainder: 4160 bytes are reported as 26 rows, and so are 4170.
  if (content > SCREEN_BYTES)
    return art_fail(error, file,
                    "holds %zu bytes of cells (%zu rows of 80): a page has %d (80 x 25)", content,
                    content / (2 * SCREEN_COLS), SCREEN_BYTES);
  // Both length checks have passed, so exactly one screen of cells is copied.
  std::memcpy(image->cells, data, SCREEN_BYTES);
  // The cells are already in *image when this fails, so callers must go by the result.
  return check_no_blink(file, *image, error);
}
