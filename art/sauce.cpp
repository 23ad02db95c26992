/*
 * Appends a SAUCE record to a file's bytes, and finds and unpacks one at the end of a file.
 * append_sauce pushes the fields one after another, so its calls must stay in the record's order,
 * while find_sauce reads each at its own offset. Padding goes on in put_field and comes off in
 * field_at; numbers pass through put_number and number_at, low byte first.
 */
#include "art/sauce.h"

#include <cstring>

namespace {

// Writes exactly size bytes, cutting longer text, so the fields after it keep their offsets.
void put_field(std::vector<unsigned char>& out, const char* text, std::size_t size, char pad) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < size; ++i)
    out.push_back(static_cast<unsigned char>(i < n ? text[i] : pad));
}

void put_number(std::vector<unsigned char>& out, unsigned long value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// Starts from the last byte, the highest: 0x90 0x01 gives 1 << 8 | 0x90, which is 400.
unsigned long number_at(const unsigned char* p, int bytes) {
  unsigned long value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// A blank-padded (or NUL-padded) field as text without its padding.
void field_at(const unsigned char* p, std::size_t size, char* out) {
  // Ends at the first NUL or at size, then drops blanks from the end only; out needs size + 1
  // bytes.
  std::size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  std::memcpy(out, p, n);
  out[n] = '\0';
}

}  // namespace

void append_sauce(std::vector<unsigned char>& out, const SauceRecord& r) {
  // Taken before the end-of-file byte goes on, so the recorded size counts the content alone.
  const std::size_t file_size = out.size();
  out.push_back(sauce::END_OF_FILE);
  put_field(out, sauce::ID, sauce::ID_SIZE, ' ');
  put_field(out, sauce::VERSION, sauce::VERSION_SIZE, ' ');
  put_field(out, r.info.title, sauce::TITLE_SIZE, ' ');
  put_field(out, r.info.author, sauce::AUTHOR_SIZE, ' ');
  put_field(out, r.info.group, sauce::GROUP_SIZE, ' ');
  put_field(out, r.info.date, sauce::DATE_SIZE, ' ');
  put_number(out, static_cast<unsigned long>(file_size), 4);
  out.push_back(r.data_type);
  out.push_back(r.file_type);
  for (unsigned t : r.tinfo) put_number(out, t, 2);
  out.push_back(0);  // no comment block is written
  out.push_back(r.flags);
  put_field(out, r.font, sauce::TINFOS_SIZE, '\0');
  static_assert(sauce::TINFOS + sauce::TINFOS_SIZE == sauce::RECORD_SIZE);
}

// NONE leaves every output as it was; BROKEN has filled *r and *why but not *content_length.
SauceFound find_sauce(const unsigned char* data, std::size_t length, SauceRecord* r,
                      std::size_t* content_length, const char** why) {
  if (length < sauce::RECORD_SIZE) return SauceFound::NONE;
  const unsigned char* p = data + length - sauce::RECORD_SIZE;
  if (std::memcmp(p, sauce::ID, sauce::ID_SIZE) != 0) return SauceFound::NONE;
  *r = SauceRecord{};
  std::memcpy(r->version, p + sauce::ID_SIZE, sauce::VERSION_SIZE);
  r->version[sauce::VERSION_SIZE] = '\0';
  r->file_size = number_at(p + sauce::FILE_SIZE, 4);
  field_at(p + sauce::TITLE, sauce::TITLE_SIZE, r->info.title);
  field_at(p + sauce::AUTHOR, sauce::AUTHOR_SIZE, r->info.author);
  field_at(p + sauce::GROUP, sauce::GROUP_SIZE, r->info.group);
  field_at(p + sauce::DATE, sauce::DATE_SIZE, r->info.date);
  r->data_type = p[sauce::DATA_TYPE];
  r->file_type = p[sauce::FILE_TYPE];
  r->tinfo[0] = static_cast<unsigned>(number_at(p + sauce::TINFO1, 2));
  r->tinfo[1] = static_cast<unsigned>(number_at(p + sauce::TINFO2, 2));
  r->tinfo[2] = static_cast<unsigned>(number_at(p + sauce::TINFO3, 2));
  r->tinfo[3] = static_cast<unsigned>(number_at(p + sauce::TINFO4, 2));
  r->comments = p[sauce::COMMENTS];
  r->flags = p[sauce::FLAGS];
  field_at(p + sauce::TINFOS, sauce::TINFOS_SIZE, r->font);
  // The end-of-file byte before the record still counts as content, so readers must allow for it.
  std::size_t end = length - sauce::RECORD_SIZE;
  if (r->comments > 0) {
    const std::size_t block =
        sauce::COMMENT_ID_SIZE + sauce::COMMENT_LINE_SIZE * static_cast<std::size_t>(r->comments);
    // The size test comes first, so that the comparison never starts before the data.
    if (block > end ||
        std::memcmp(data + end - block, sauce::COMMENT_ID, sauce::COMMENT_ID_SIZE) != 0) {
      *why = "its SAUCE record tells of comment lines, but the comment block is not there";
      return SauceFound::BROKEN;
    }
    end -= block;
  }
  *content_length = end;
  return SauceFound::FOUND;
}

// An empty font field names no font, so it doesn't count as another; names must match exactly,
// case included.
bool sauce_names_other_font(const SauceRecord& r) {
  if (r.font[0] == '\0') return false;
  for (const char* same : sauce::SAME_FONT)
    if (std::strcmp(r.font, same) == 0) return false;
  return true;
}

bool sauce_date_valid(const char* d) {
  if (std::strlen(d) != sauce::DATE_SIZE) return false;
  for (std::size_t i = 0; i < sauce::DATE_SIZE; ++i)
    if (d[i] < '0' || d[i] > '9') return false;
  const int year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
  const int month = (d[4] - '0') * 10 + (d[5] - '0');
  const int day = (d[6] - '0') * 10 + (d[7] - '0');
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The table gives February 29 days, so only the 29th in a common year is left to refuse:
  // 19000229 fails, 20000229 passes. The month was checked above, which keeps the index within the
  // table.
  return day <= DAYS[month - 1] && !(month == 2 && day == 29 && !leap);
}
