/*
 * Words the readers' error messages and holds a finished picture to the no-blink rule.
 */
#include "art/art_file.h"

#include <cstdarg>
#include <cstdio>

bool art_fail(ArtError* error, const char* file, const char* format, ...) {
  const int used = std::snprintf(error->message, sizeof error->message, "%s: ", file);
  // A file name that fills the buffer leaves no room for the reason; the message is then the cut
  // name, still terminated.
  if (used < 0 || static_cast<std::size_t>(used) >= sizeof error->message) return false;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error->message + used, sizeof error->message - static_cast<std::size_t>(used),
                 format, args);
  va_end(args);
  return false;
}

bool check_no_blink(const char* file, const ArtImage& image, ArtError* error) {
  // Rows and columns are reported from 0: cell 85 is row 1 column 5.
  for (int cell = 0; cell < SCREEN_CELLS; ++cell)
    if (image.cells[2 * cell + 1] & ATTR_BLINK)
      return art_fail(error, file, "row %d column %d blinks: the pages never blink",
                      cell / SCREEN_COLS, cell % SCREEN_COLS);
  return true;
}
