// .xb: XBin, 80 x 25, no font or palette of its own, compressed, then
// SAUCE saying XBin.
#include <cstring>

#include "art/art_formats.h"
#include "art/sauce_checks.h"
#include "art/xbin_format.h"

namespace {

struct Cell {
  unsigned char ch, attr;
};

// Cells are stored as byte pairs, so cell i has its character at byte 2 * i and its attribute
// right after it.
Cell cell_at(const unsigned char* cells, int i) { return {cells[2 * i], cells[2 * i + 1]}; }

// How many cells from `i`, up to `end`, keep what `same` compares.
template <typename Same>
int run_length(const unsigned char* cells, int i, int end, Same same) {
  // Cell i is read before any bound is checked, so i must be below end. Every later cell is
  // compared with this first one, and the result is 1 to RUN_MAX.
  const Cell first = cell_at(cells, i);
  int n = 1;
  while (i + n < end && n < xbin::RUN_MAX && same(first, cell_at(cells, i + n))) ++n;
  return n;
}

bool both_same(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }
bool char_same(Cell a, Cell b) { return a.ch == b.ch; }
bool attr_same(Cell a, Cell b) { return a.attr == b.attr; }

// A run worth starting at `i`: one that saves bytes over plain cells.
bool repeat_starts(const unsigned char* cells, int i, int end) {
  // Two equal cells take 3 bytes as a run against 4 plain. With only one half repeating, two cells
  // cost 4 bytes either way, so it takes three to gain: 5 bytes against 6.
  return run_length(cells, i, end, both_same) >= 2 || run_length(cells, i, end, char_same) >= 3 ||
         run_length(cells, i, end, attr_same) >= 3;
}

// Each row is compressed on its own, so no run crosses a row's end.
void compress_row(const unsigned char* cells, int first, std::vector<unsigned char>& out) {
  const int end = first + SCREEN_COLS;
  for (int i = first; i < end;) {
    const Cell c = cell_at(cells, i);
    const int both = run_length(cells, i, end, both_same);
    const int chars = run_length(cells, i, end, char_same);
    const int attrs = run_length(cells, i, end, attr_same);
    int n = 1;
    // A run of whole cells goes first, even where the character or attribute alone repeats for
    // longer. These thresholds match repeat_starts, so a plain run stops just where one of the
    // first two branches will take over.
    if (both >= 2) {
      n = both;
      // The length is stored less one to fit six bits: 64 equal cells give 0xC0 | 63 = 0xFF.
      out.insert(out.end(), {static_cast<unsigned char>(xbin::RUN_BOTH | (n - 1)), c.ch, c.attr});
    } else if (chars >= 3 || attrs >= 3) {
      // On a tie the character is the half written once.
      const bool by_char = chars >= attrs;
      n = by_char ? chars : attrs;
      out.push_back(
          static_cast<unsigned char>((by_char ? xbin::RUN_CHAR : xbin::RUN_ATTR) | (n - 1)));
      out.push_back(by_char ? c.ch : c.attr);
      // The half that varies follows, one byte for each cell.
      for (int k = 0; k < n; ++k)
        out.push_back(by_char ? cells[2 * (i + k) + 1] : cells[2 * (i + k)]);
    } else {
      while (i + n < end && n < xbin::RUN_MAX && !repeat_starts(cells, i + n, end)) ++n;
      out.push_back(static_cast<unsigned char>(xbin::RUN_NONE | (n - 1)));
      for (int k = 0; k < n; ++k)
        out.insert(out.end(), {cells[2 * (i + k)], cells[2 * (i + k) + 1]});
    }
    // No branch takes more than end - i cells, so the loop finishes exactly at the row's end.
    i += n;
  }
}

// Writes the low byte first, as the header wants: 80 becomes 0x50 0x00. Bits above the sixteenth
// are dropped.
void put_number(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

// TRUNCATED means the input ran out before the cells were filled; OVERRUN means a run is longer
// than the cells still to fill.
enum class Decoded { WHOLE, TRUNCATED, OVERRUN };

// Decodes the compressed cells.
Decoded decompress(const unsigned char* data, std::size_t length, std::size_t* pos, int count,
                   unsigned char* cells) {
  // *pos moves only on WHOLE. After a failure, the cells decoded so far stay written.
  std::size_t p = *pos;
  int cell = 0;
  while (cell < count) {
    if (p >= length) return Decoded::TRUNCATED;
    const unsigned char code = data[p++];
    const int kind = code & xbin::RUN_KIND;
    const int n = (code & ~xbin::RUN_KIND) + 1;
    // Checked before anything of the run is stored, which keeps writes within count cells. Only
    // the total counts here: a run may cross a row's end, though compress_row writes none that do.
    if (n > count - cell) return Decoded::OVERRUN;
    // The bytes after the code are `fixed` once and `each` per cell: a RUN_CHAR of 5 cells has 1 +
    // 5 = 6.
    const std::size_t fixed = kind == xbin::RUN_NONE ? 0 : kind == xbin::RUN_BOTH ? 2 : 1;
    const std::size_t each = kind == xbin::RUN_NONE ? 2 : kind == xbin::RUN_BOTH ? 0 : 1;
    // This covers the whole run, so the loop below reads without further checks. p never exceeds
    // length, so the subtraction can't wrap.
    if (length - p < fixed + each * static_cast<std::size_t>(n)) return Decoded::TRUNCATED;
    const unsigned char a = fixed > 0 ? data[p] : 0;
    const unsigned char b = fixed > 1 ? data[p + 1] : 0;
    p += fixed;
    for (int k = 0; k < n; ++k, ++cell) {
      unsigned char* c = cells + 2 * cell;
      switch (kind) {
        case xbin::RUN_NONE:
          c[0] = data[p++];
          c[1] = data[p++];
          break;
        case xbin::RUN_CHAR:
          c[0] = a;
          c[1] = data[p++];
          break;
        case xbin::RUN_ATTR:
          c[0] = data[p++];
          c[1] = a;
          break;
        // Two bits give four kinds, so only RUN_BOTH is left.
        default:
          c[0] = a;
          c[1] = b;
          break;
      }
    }
  }
  *pos = p;
  return Decoded::WHOLE;
}

}  // namespace

std::vector<unsigned char> write_xbin_file(const ArtImage& image) {
  // ID_SIZE leaves out the string's NUL but keeps its 0x1A. With the two sizes, the font height
  // and the flags, that makes the 11 bytes of HEADER_SIZE.
  std::vector<unsigned char> out(xbin::ID, xbin::ID + xbin::ID_SIZE);
  put_number(out, SCREEN_COLS);
  put_number(out, SCREEN_ROWS);
  out.push_back(xbin::VGA_FONT_HEIGHT);
  out.push_back(xbin::FLAG_COMPRESS);
  for (int row = 0; row < SCREEN_ROWS; ++row) compress_row(image.cells, row * SCREEN_COLS, out);
  SauceRecord record{};
  record.info = image.info;
  record.data_type = sauce::DATA_XBIN;
  record.file_type = sauce::FILE_XBIN;
  // This comes last because the record takes its file size from the length of `out` at this point.
  append_sauce(out, record);
  return out;
}

bool read_xbin_file(const char* file, const unsigned char* data, std::size_t length,
                    ArtImage* image, ArtReport* report) {
  PageSauce sauce;
  if (!read_page_sauce(file, data, length, &sauce, &image->info, report)) return false;
  // A file without a record, or with one of data type 0, passes here and is judged by its header
  // alone.
  if (sauce.typed && sauce.record.data_type != sauce::DATA_XBIN)
    return art_fail(report, file, "its SAUCE record says data type %d, not XBin (%d)",
                    sauce.record.data_type, sauce::DATA_XBIN);
  // From here on the content's length is the limit, so the comment block and the record are never
  // read as cells.
  const std::size_t content = sauce.content_length;
  // The ID is compared only once enough bytes are known to be there. Seven bytes that start with
  // the ID are reported as a cut header, four bytes as no XBin file.
  if (content < xbin::HEADER_SIZE || std::memcmp(data, xbin::ID, xbin::ID_SIZE) != 0)
    return content >= xbin::ID_SIZE && std::memcmp(data, xbin::ID, xbin::ID_SIZE) == 0
               ? art_fail(report, file, "is truncated: its header is cut short")
               : art_fail(report, file, "is not an XBin file (it does not start with XBIN)");
  const unsigned width = data[xbin::WIDTH] | data[xbin::WIDTH + 1] << 8;
  const unsigned height = data[xbin::HEIGHT] | data[xbin::HEIGHT + 1] << 8;
  const unsigned char flags = data[xbin::FLAGS];
  // This bounds count to one screen of cells, which is what image->cells has to hold for both ways
  // of reading below.
  if (width != SCREEN_COLS || height == 0 || height > SCREEN_ROWS)
    return art_fail(report, file, "is %u x %u: a page is %d x %d at most", width, height,
                    SCREEN_COLS, SCREEN_ROWS);
  // A palette or font would sit between the header and the cells. With both refused, the cells
  // start right at HEADER_SIZE.
  if (flags & xbin::FLAG_PALETTE)
    return art_fail(report, file,
                    "carries a palette of its own: a page shows the PC's sixteen colours");
  if (flags & (xbin::FLAG_FONT | xbin::FLAG_512_CHARS))
    return art_fail(report, file, "carries a font of its own: a page shows the PC's own");
  // Rows below a shorter picture stay cleared.
  clear_cells(image->cells);
  const int count = static_cast<int>(width * height);
  std::size_t pos = xbin::HEADER_SIZE;
  if (flags & xbin::FLAG_COMPRESS) {
    const Decoded decoded = decompress(data, content, &pos, count, image->cells);
    if (decoded == Decoded::TRUNCATED)
      return art_fail(report, file, "is truncated: its compressed cells end before the %dth",
                      count);
    if (decoded == Decoded::OVERRUN)
      return art_fail(report, file, "is broken: a compressed run reaches past the %dth cell",
                      count);
  } else {
    const std::size_t bytes = 2 * static_cast<std::size_t>(count);
    // The header check above keeps content at or past pos, so this can't wrap. Extra bytes are
    // allowed, as an end-of-file byte may follow the cells.
    if (content - pos < bytes)
      return art_fail(report, file, "is truncated: %zu bytes of cells, 80 x %u has %zu",
                      content - pos, height, bytes);
    std::memcpy(image->cells, data + pos, bytes);
  }
  // The header's own flag decides whether bit 7 means bright paper; the SAUCE flag isn't
  // consulted.
  return check_attributes(file, *image, (flags & xbin::FLAG_NON_BLINK) != 0, report);
}
