#include "art/sauce_checks.h"

namespace {

// A record's text as a message may show it: anything but printable ASCII
// becomes '?', so a file can't put control codes on the artist's terminal.
struct Shown {
  char text[sauce::TINFOS_SIZE + 1];
};

Shown shown(const char* text) {
  Shown s{};
  std::size_t i = 0;
  for (; text[i] && i < sauce::TINFOS_SIZE; ++i)
    s.text[i] = text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
  s.text[i] = '\0';
  return s;
}

}  // namespace

bool read_page_sauce(const char* file, const unsigned char* data, std::size_t length,
                     SauceRecord* record, bool* found, std::size_t* content_length, ArtInfo* info,
                     ArtError* error) {
  *info = ArtInfo{};
  *content_length = length;
  const char* why = "";
  const SauceFound result = find_sauce(data, length, record, content_length, &why);
  *found = result == SauceFound::FOUND;
  if (result == SauceFound::BROKEN) return art_fail(error, file, "%s", why);
  if (!*found) return true;
  if (record->flags & sauce::FLAG_ICE_COLOURS)
    return art_fail(error, file,
                    "uses iCE colours (bright paper in place of blink): a page can't show them");
  if (sauce_names_other_font(*record))
    return art_fail(error, file, "is drawn in the font \"%s\": a page shows the PC's own (%s)",
                    shown(record->font).text, sauce::FONT_VGA);
  *info = record->info;
  return true;
}
