/*
 * Turns an art file's bytes into page source text, refusing pictures a page can't hold.
 * import_page reads the art into a cell image, settles which prompt row applies, and checks the
 * prompt's and a form's reserved cells before any source is written. It then proves the result by
 * parsing the new text and painting it, and compares those cells with the image. The messages for
 * a picture at fault begin with the art file's name, those for a broken existing source with the
 * page's.
 */
#include "tools/page_import.h"

#include <cstdio>
#include <cstring>

#include "app/ballot_form.h"
#include "art/art_formats.h"
#include "editor/string_in.h"
#include "tools/page_source.h"
#include "tools/page_writer.h"
#include "tools/screen_dump.h"

namespace {

// Cells lie row by row, two bytes each: glyph, then attribute. With 80 columns, row 1 column 2 is
// at byte 2 * (80 + 2) = 164.
const unsigned char* cell_at(const ArtImage& image, int row, int col) {
  return image.cells + 2 * (row * SCREEN_COLS + col);
}

std::string message(const char* file, const char* format, int a, int b, int c, int d) {
  char text[320];
  // The name goes in through %s, so a percent sign in it is not taken for a conversion.
  int used = std::snprintf(text, sizeof text, "%s: ", file);
  if (used < 0) used = 0;
  std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), format, a, b, c, d);
  return text;
}

// A row is painted from its first cell on, so any art at or after the
// prompt's first cell would paint the prompt's cells.
bool check_prompt(const char* file, const ArtImage& image, int row, std::string* error) {
  // NO_PROMPT is -1, which would index cells before the image.
  if (row == NO_PROMPT) return true;
  // Runs from the right edge leftwards, so the message names the row's last column of art.
  for (int col = SCREEN_COLS - 1; col >= PROMPT_FIRST_COL; --col)
    if (!is_cleared(cell_at(image, row, col))) {
      *error = message(file,
                       "paints the prompt's cells: row %d column %d holds art, and row %d must "
                       "stay clear from column %d on",
                       row, col, row, PROMPT_FIRST_COL);
      return false;
    }
  return true;
}

bool is_form(const char* name) {
  for (const char* form : FORM_PAGES)
    if (std::strcmp(form, name) == 0) return true;
  return false;
}

// A form's field cells show the empty field, as the editor draws it.
bool check_fields(const char* file, const ArtImage& image, std::string* error) {
  for (int i = 0; i < FORM_FIELDS; ++i)
    for (int first : {FORM_LEFT_COLUMN, FORM_RIGHT_COLUMN})
      for (int k = 0; k < FORM_FIELD_LENGTH; ++k) {
        // The form's row and column constants count from 1, the image from 0: a first column of 5
        // is index 4.
        const int row = FORM_FIRST_ROW - 1 + i;
        const int col = first - 1 + k;
        const unsigned char* cell = cell_at(image, row, col);
        if (cell[0] != FORM_EMPTY_CELL || cell[1] != EDITOR_FIELD_ATTR) {
          *error = message(file,
                           "paints a form's field cells: row %d column %d must show the empty "
                           "field (glyph %d in attribute %d)",
                           row, col, FORM_EMPTY_CELL, EDITOR_FIELD_ATTR);
          return false;
        }
      }
  return true;
}

}  // namespace

ImportResult import_page(const ImportRequest& request, std::string* source, std::string* error,
                         std::vector<std::string>* warnings) {
  const ArtFormat* format = art_format_of(request.file);
  if (!format) {
    *error = std::string(request.file) + ": not a .bin, .xb or .ans file";
    return ImportResult::REFUSED;
  }
  // Static, so all calls share these buffers and two must not run at once. The report is reset
  // below, or an earlier call's warnings could show up again.
  static ArtImage image;
  static ArtReport report;
  report = ArtReport{};
  const bool read = format->read(request.file, request.data, request.length, &image, &report);
  // Handed over before the result of the read is looked at, so a refused file's warnings reach the
  // caller too.
  if (warnings) {
    warnings->clear();
    // The count can exceed the messages stored. At ART_WARNINGS_MAX + 2, the stored ones are
    // copied and a last line says "and 2 warnings more".
    const int kept =
        report.warning_count < ART_WARNINGS_MAX ? report.warning_count : ART_WARNINGS_MAX;
    for (int i = 0; i < kept; ++i) warnings->push_back(report.warnings[i]);
    if (report.warning_count > kept)
      warnings->push_back(std::string(request.file) + ": and " +
                          std::to_string(report.warning_count - kept) + " warnings more");
  }
  if (!read) {
    *error = report.message;
    return ImportResult::REFUSED;
  }
  // Glyph 0 shows as a blank, and a page source writes it as one.
  for (int cell = 0; cell < SCREEN_CELLS; ++cell)
    if (image.cells[2 * cell] == 0x00) image.cells[2 * cell] = ' ';

  static PageSource page;
  PageSourceError page_error;
  // Built from the page's name, not the output path, because the parser requires the stem to equal
  // that name.
  const std::string page_file = std::string(request.name) + ".page";
  int prompt_row = request.prompt_row;
  if (request.existing) {
    if (!parse_page_source(page_file.c_str(), request.existing->data(), request.existing->size(),
                           &page, &page_error)) {
      *error = page_error.message;
      return ImportResult::REFUSED;
    }
    // An existing page's own prompt row overrides the requested one, and the check below must use
    // it.
    prompt_row = page.prompt_row;
  }
  if (!check_prompt(request.file, image, prompt_row, error)) return ImportResult::REFUSED;
  if (is_form(request.name) && !check_fields(request.file, image, error))
    return ImportResult::REFUSED;
  std::string why;
  if (!write_page_source(request.name, image, request.existing, prompt_row, source, &why)) {
    *error = std::string(request.file) + ": " + why;
    return ImportResult::REFUSED;
  }
  // The source must read back as exactly the artist's screen.
  if (!parse_page_source(page_file.c_str(), source->data(), source->size(), &page, &page_error)) {
    *error = std::string(request.file) +
             ": the page source made of it does not read back: " + page_error.message;
    // *source is already filled here, so a caller must go by the result and not by whether there
    // is text.
    return ImportResult::FAULT;
  }
  static unsigned char cells[SCREEN_BYTES];
  paint_page_cells(page, cells);
  // Compares attributes as well as glyphs. Glyph 0 became a blank in the image earlier, so it
  // causes no mismatch here.
  if (std::memcmp(cells, image.cells, SCREEN_BYTES) != 0) {
    *error = std::string(request.file) + ": the page source made of it paints other cells";
    return ImportResult::FAULT;
  }
  return ImportResult::WRITTEN;
}
