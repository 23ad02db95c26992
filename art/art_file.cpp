/*
 * Supplies what the art readers share: the cleared cell, the report's messages and the check on
 * attributes. Both message functions build a file prefix first, then format_into adds the caller's
 * text, cut to the buffer. A later art_fail overwrites the reason, while warnings add up by the
 * report's counter, which therefore has to start at 0.
 */
#include "art/art_file.h"

#include <cstdarg>
#include <cstdio>

namespace {

// "PREFIX" and the formatted text into out, cut to fit.
void format_into(char* out, std::size_t size, const char* prefix, const char* format,
                 va_list args) {
  const int used = std::snprintf(out, size, "%s", prefix);
  // A prefix that fills the buffer leaves no room, and the unsigned subtraction below must not
  // wrap round.
  if (used < 0 || static_cast<std::size_t>(used) >= size) return;
  std::vsnprintf(out + used, size - static_cast<std::size_t>(used), format, args);
}

}  // namespace

void clear_cells(unsigned char* cells) {
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    cells[2 * i] = CLEARED_CHAR;
    cells[2 * i + 1] = CLEARED_ATTR;
  }
}

bool is_cleared(const unsigned char* cell) {
  return cell[0] == CLEARED_CHAR && cell[1] == CLEARED_ATTR;
}

bool art_fail(ArtReport* report, const char* file, const char* format, ...) {
  char prefix[ART_MESSAGE_SIZE];
  std::snprintf(prefix, sizeof prefix, "%s: ", file);
  va_list args;
  va_start(args, format);
  format_into(report->message, sizeof report->message, prefix, format, args);
  va_end(args);
  return false;
}

void art_warn(ArtReport* report, const char* file, int line, int column, const char* format, ...) {
  // Counts dropped warnings too: a tenth finds n = 9, stores nothing and leaves the count at 10,
  // so a loop over warnings[] must stop at ART_WARNINGS_MAX.
  const int n = report->warning_count++;
  if (n < 0 || n >= ART_WARNINGS_MAX) return;
  char prefix[ART_MESSAGE_SIZE];
  if (line > 0)
    std::snprintf(prefix, sizeof prefix, "%s:%d:%d: ", file, line, column);
  else
    std::snprintf(prefix, sizeof prefix, "%s: ", file);
  va_list args;
  va_start(args, format);
  format_into(report->warnings[n], sizeof report->warnings[n], prefix, format, args);
  va_end(args);
}

bool check_attributes(const char* file, const ArtImage& image, bool ice_colours,
                      ArtReport* report) {
  // Stops at the first cell with bit 7 set, counting from 0: cell 165 is row 2 column 5.
  for (int cell = 0; cell < SCREEN_CELLS; ++cell)
    if (image.cells[2 * cell + 1] & ATTR_BLINK)
      return ice_colours
                 ? art_fail(report, file,
                            "row %d column %d needs a bright paper (iCE colours): a page has "
                            "only the eight dark ones",
                            cell / SCREEN_COLS, cell % SCREEN_COLS)
                 : art_fail(report, file, "row %d column %d blinks: the pages never blink",
                            cell / SCREEN_COLS, cell % SCREEN_COLS);
  if (ice_colours)
    art_warn(report, file, 0, 0,
             "says iCE colours, but no cell needs a bright paper: taken as it is");
  return true;
}
