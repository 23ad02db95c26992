#include "art/sauce_checks.h"

#include <cstring>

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

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// A credit holds code page 437 glyphs; a control code in it (a BEL, an
// ESC) has none, and becomes '?' with a word to the artist.
void clean_credit(const char* file, const char* field, char* text, ArtReport* report) {
  for (std::size_t i = 0; text[i]; ++i)
    if (is_control(static_cast<unsigned char>(text[i]))) {
      art_warn(report, file, 0, 0,
               "its SAUCE %s holds control code 0x%02X (character %zu), taken as '?'", field,
               static_cast<unsigned char>(text[i]), i + 1);
      text[i] = '?';
    }
}

}  // namespace

bool read_page_sauce(const char* file, const unsigned char* data, std::size_t length,
                     PageSauce* sauce, ArtInfo* info, ArtReport* report) {
  *info = ArtInfo{};
  *sauce = PageSauce{};
  sauce->content_length = length;
  const char* why = "";
  SauceRecord& record = sauce->record;
  const SauceFound result = find_sauce(data, length, &record, &sauce->content_length, &why);
  if (result == SauceFound::BROKEN) return art_fail(report, file, "%s", why);
  sauce->found = result == SauceFound::FOUND;
  if (!sauce->found) return true;
  if (std::strcmp(record.version, sauce::VERSION) != 0)
    art_warn(report, file, 0, 0, "its SAUCE record is version \"%s\", read as version %s",
             shown(record.version).text, sauce::VERSION);
  *info = record.info;
  clean_credit(file, "title", info->title, report);
  clean_credit(file, "author", info->author, report);
  clean_credit(file, "group", info->group, report);
  if (info->date[0] != '\0' && !sauce_date_valid(info->date)) {
    art_warn(report, file, 0, 0, "its SAUCE date \"%s\" is no day of the calendar: left out",
             shown(info->date).text);
    info->date[0] = '\0';
  }
  // The flags and the font are the data type's: type 0 has neither.
  sauce->typed = record.data_type != sauce::DATA_NONE;
  if (!sauce->typed) return true;
  sauce->ice_colours = (record.flags & sauce::FLAG_ICE_COLOURS) != 0;
  if (sauce_names_other_font(record))
    return art_fail(report, file, "is drawn in the font \"%s\": a page shows the PC's own (%s)",
                    shown(record.font).text, sauce::FONT_VGA);
  return true;
}
