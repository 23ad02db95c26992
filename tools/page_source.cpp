/*
 * Parses the text of a page source in two passes. The first walks the lines, hands each to the
 * reader for the block that is open, and gathers names, keys and rows in one Reading. The second
 * combines the paint rows with the key colours and the art into screen cells, which has to wait
 * until the whole text is in because the blocks come in any order. An error is written once, as
 * file, line and column, and the false that comes with it is passed straight up, so the first
 * broken rule ends the parse.
 */
#include "tools/page_source.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "art/sauce.h"
#include "console/cp437.h"
#include "console/printf_format.h"

namespace {

constexpr unsigned char BLANK = 0x20;
// Same code as BLANK but another meaning: in a paint row it marks a cell that has no key.
constexpr char UNPAINTED = ' ';
// Keys index the tables by their ASCII code, so is_key_char must hold before a character is used
// as an index.
constexpr int KEY_COUNT = 128;

// The catalogue of built pages is declared beside the page arrays, so a
// page may not take its names.
constexpr const char* CATALOGUE_NAMES[] = {"PAGE_IMAGES", "PAGE_IMAGE_COUNT"};

// NONE stands both for "no block is open" and for "no such keyword". SECTION_COUNT must stay last,
// since it sizes given_on.
enum Section { NONE, PAGE, PROMPT, COLOURS, ART, PAINT, TITLE, AUTHOR, GROUP, DATE, SECTION_COUNT };

struct Keyword {
  const char* word;
  Section section;
};
// When several required parts are absent, the order here decides which one is reported.
constexpr Keyword KEYWORDS[] = {
    {"page", PAGE},   {"prompt", PROMPT}, {"colours", COLOURS}, {"art", ART},   {"paint", PAINT},
    {"title", TITLE}, {"author", AUTHOR}, {"group", GROUP},     {"date", DATE},
};

// The credits an exported file's SAUCE record carries: optional, free text.
bool is_credit(Section s) { return s == TITLE || s == AUTHOR || s == GROUP || s == DATE; }

const char* section_word(Section s) {
  for (const Keyword& k : KEYWORDS)
    if (k.section == s) return k.word;
  return "";
}

// A text of `length` bytes, not NUL-terminated.
struct Span {
  const char* text;
  std::size_t length;
};

// Everything read from the file, checked as a whole once it has been read,
// since the blocks may come in any order.
struct Reading {
  const char* file_name;
  PageSourceError* error;
  int given_on[SECTION_COUNT];  // line of each header line or block, 0 if not given
  char name[PAGE_NAME_MAX + 1];
  int prompt_row;
  // Lines count from 1, so 0 is free to mean that the key has no definition yet.
  int key_defined_on[KEY_COUNT];
  unsigned char key_attr[KEY_COUNT];
  int art_rows;
  int art_row_line[SCREEN_ROWS];
  unsigned char art[SCREEN_ROWS][SCREEN_COLS];
  int paint_rows;
  int paint_row_line[SCREEN_ROWS];
  // One past the row's last key, or 0 for a row without keys.
  int paint_length[SCREEN_ROWS];
  char paint[SCREEN_ROWS][SCREEN_COLS];
  ArtInfo info;
};

// Returns false in every case, so that a caller can report and give up in one statement. Both
// columns and lines are given counting from 1.
PRINTF_FORMAT(4, 5) bool fail(Reading& r, int line, int column, const char* format, ...) {
  int used = std::snprintf(r.error->message, sizeof r.error->message, "%s:%d:%d: ", r.file_name,
                           line, column);
  // Without this test a prefix that fills the buffer would make the size passed below wrap round.
  if (used < 0 || static_cast<std::size_t>(used) >= sizeof r.error->message) return false;
  va_list args;
  va_start(args, format);
  std::vsnprintf(r.error->message + used, sizeof r.error->message - static_cast<std::size_t>(used),
                 format, args);
  va_end(args);
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equals(Span s, const char* word) {
  return s.length == std::strlen(word) && std::memcmp(s.text, word, s.length) == 0;
}

// 1-based column of byte `offset` of a line, counting characters.
int column_of(Span line, std::size_t offset) {
  // Continuation bytes of UTF-8 (10xxxxxx) are not counted, so a two-byte letter moves the column
  // by one. An offset at the line's end gives the column just after the last character.
  int column = 1;
  for (std::size_t i = 0; i < offset && i < line.length; ++i)
    if ((static_cast<unsigned char>(line.text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

Span trim_end(Span s) {
  while (s.length > 0 && is_blank(s.text[s.length - 1])) --s.length;
  return s;
}

// Gives s.length when nothing but blanks is left, so callers compare the result with the length
// before they read a character there.
std::size_t skip_blanks(Span s, std::size_t i) {
  while (i < s.length && is_blank(s.text[i])) ++i;
  return i;
}

// Blanks may follow the word but not precede it: " end" inside an art block is a row of art.
bool is_end_line(Span line) { return equals(trim_end(line), "end"); }

// Words of a header line, with their byte offsets.
constexpr int MAX_WORDS = 3;
// The words point into the line and are not copied. With three slots, a line that takes two words
// still has the offset of the first word too many, which read_header needs for its message.
struct Words {
  int count;
  Span word[MAX_WORDS];
  std::size_t offset[MAX_WORDS];
};

Words split_words(Span line) {
  Words w{};
  std::size_t i = skip_blanks(line, 0);
  while (i < line.length && w.count < MAX_WORDS) {
    std::size_t start = i;
    while (i < line.length && !is_blank(line.text[i])) ++i;
    w.word[w.count] = {line.text + start, i - start};
    w.offset[w.count] = start;
    ++w.count;
    i = skip_blanks(line, i);
  }
  if (i < line.length) w.count = MAX_WORDS + 1;  // more than any header line takes
  return w;
}

// What ends a folder in a path on the build machine.
#ifdef _WIN32
constexpr const char* PATH_SEPARATORS = "/\\:";
#else
constexpr const char* PATH_SEPARATORS = "/";
#endif

// The file name without its folders and its ".page" ending.
Span file_stem(const char* file_name) {
  // Each separator moves the start on, so the part after the last one remains.
  const char* base = file_name;
  for (const char* p = file_name; *p != '\0'; ++p) {
    if (std::strchr(PATH_SEPARATORS, *p) != nullptr) base = p + 1;
  }
  Span stem{base, std::strlen(base)};
  constexpr std::size_t EXT = sizeof ".page" - 1;
  // A file called just ".page" keeps its whole name as the stem, because the ending is dropped
  // only when something stands before it.
  if (stem.length > EXT && std::strcmp(base + stem.length - EXT, ".page") == 0) stem.length -= EXT;
  return stem;
}

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The name has at least one character, as split_words yields no empty words; the tests of text[0]
// rely on that.
bool read_name(Reading& r, Span line, Span name, std::size_t offset, int number) {
  const int column = column_of(line, offset);
  if (name.length > static_cast<std::size_t>(PAGE_NAME_MAX))
    return fail(r, number, column, "page name is longer than %d characters", PAGE_NAME_MAX);
  for (std::size_t i = 0; i < name.length; ++i)
    if (!is_name_char(name.text[i]))
      return fail(r, number, column_of(line, offset + i),
                  "page name may hold only upper-case letters, digits and '_'");
  // From here on the name holds nothing but capitals, digits and underscores. That is why the test
  // of the second character below can use >= 'A' to mean a capital or an underscore.
  if (name.text[0] >= '0' && name.text[0] <= '9')
    return fail(r, number, column, "page name may not start with a digit");
  // Names starting "__" or "_" and a capital belong to the compiler.
  if (name.text[0] == '_' && name.length > 1 && (name.text[1] == '_' || name.text[1] >= 'A'))
    return fail(r, number, column, "page name may not start with '__' or '_' and a letter");
  for (const char* taken : CATALOGUE_NAMES)
    if (equals(name, taken))
      return fail(r, number, column, "page name %s is taken by the catalogue of pages", taken);
  Span stem = file_stem(r.file_name);
  if (name.length != stem.length || std::memcmp(name.text, stem.text, name.length) != 0)
    return fail(r, number, column, "page name '%.*s' does not match the file name '%.*s'",
                static_cast<int>(name.length), name.text, static_cast<int>(stem.length), stem.text);
  // The length test at the top leaves room for the terminator.
  std::memcpy(r.name, name.text, name.length);
  r.name[name.length] = '\0';
  return true;
}

bool read_prompt(Reading& r, Span line, Span value, std::size_t offset, int number) {
  if (equals(value, "none")) {
    r.prompt_row = NO_PROMPT;
  } else if (equals(value, "23") || equals(value, "24")) {
    // "23" becomes 2 * 10 + 3 = 23.
    r.prompt_row = (value.text[0] - '0') * 10 + (value.text[1] - '0');
  } else {
    return fail(r, number, column_of(line, offset), "prompt must be 23, 24 or none");
  }
  return true;
}

// "title TEXT" and the like: the rest of the line, as code page 437 text
// that fits its SAUCE field; a date is CCYYMMDD.
bool read_credit(Reading& r, Span line, Section section, std::size_t after_word, int number) {
  struct Field {
    Section section;
    char* text;
    std::size_t size;
  };
  // This table must cover each section that is_credit accepts, or the field pointer below stays
  // null.
  const Field FIELDS[] = {
      {TITLE, r.info.title, sauce::TITLE_SIZE},
      {AUTHOR, r.info.author, sauce::AUTHOR_SIZE},
      {GROUP, r.info.group, sauce::GROUP_SIZE},
      {DATE, r.info.date, sauce::DATE_SIZE},
  };
  const Field* field = nullptr;
  for (const Field& f : FIELDS)
    if (f.section == section) field = &f;
  // The word is followed by a blank or by the end of the line, so a start that has not moved means
  // there is no text at all.
  const std::size_t start = skip_blanks(line, after_word);
  const Span value = trim_end({line.text + start, line.length - start});
  if (start == after_word || value.length == 0)
    return fail(r, number, column_of(line, line.length), "'%s' needs its text",
                section_word(section));
  std::size_t n = 0;
  for (std::size_t i = 0; i < value.length;) {
    long u;
    const std::size_t len =
        utf8_decode(reinterpret_cast<const unsigned char*>(value.text) + i, value.length - i, &u);
    const int column = column_of(line, start + i);
    if (u < 0) return fail(r, number, column, "malformed UTF-8");
    const int b = unicode_to_cp437(static_cast<char32_t>(u));
    // Values below 0x20 include the negative result for a character without a glyph as well as the
    // low codes, so one comparison refuses both.
    if (b < 0x20 || u == '\t')
      return fail(r, number, column,
                  "U+%04lX can't stand in a %s: it has no printable code page 437 glyph", u,
                  section_word(section));
    // Tested before storing, so a text of exactly the field's size passes. The size counts glyphs,
    // not UTF-8 bytes: an accented letter takes one place.
    if (n == field->size)
      return fail(r, number, column, "the %s is longer than %zu characters", section_word(section),
                  field->size);
    field->text[n++] = static_cast<char>(b);
    i += len;
  }
  // With a full field n equals its size, so each text array needs one byte more than the SAUCE
  // size.
  field->text[n] = '\0';
  if (section == DATE && !sauce_date_valid(field->text))
    return fail(r, number, column_of(line, start),
                "the date is eight digits, year month day: 20270814");
  return true;
}

// A line outside the blocks: a header line or the start of a block.
bool read_header(Reading& r, Span line, int number, Section* block) {
  Words w = split_words(line);
  // The count must be tested first, since an empty line has no first word to look into. Comment
  // lines are recognised here and in the colours block; in art and paint a '#' is part of the row.
  if (w.count == 0 || w.word[0].text[0] == '#') return true;
  Section section = NONE;
  for (const Keyword& k : KEYWORDS)
    if (equals(w.word[0], k.word)) section = k.section;
  const int column = column_of(line, w.offset[0]);
  if (section == NONE) {
    if (equals(w.word[0], "end")) return fail(r, number, column, "'end' outside a block");
    return fail(r, number, column,
                "unknown line '%.*s': expected page, prompt, title, author, group, date, colours, "
                "art or paint",
                static_cast<int>(w.word[0].length), w.word[0].text);
  }
  if (r.given_on[section] != 0)
    return fail(r, number, column, "second '%s' line; the first is on line %d",
                section_word(section), r.given_on[section]);
  r.given_on[section] = number;
  // Credits leave before the word counts are checked, because their text may hold any number of
  // words.
  if (is_credit(section))
    return read_credit(r, line, section, w.offset[0] + std::strlen(section_word(section)), number);
  const bool has_value = section == PAGE || section == PROMPT;
  const int words = has_value ? 2 : 1;
  if (w.count < words)
    return fail(r, number, column_of(line, line.length), "'%s' needs %s", section_word(section),
                section == PAGE ? "the page name" : "a row or none");
  // The index is 1 or 2, which is within the stored offsets even when the count says there were
  // more than three words.
  if (w.count > words)
    return fail(r, number, column_of(line, w.offset[words]), "unexpected text after '%s%s'",
                section_word(section), has_value ? " ..." : "");
  if (section == PAGE) return read_name(r, line, w.word[1], w.offset[1], number);
  // Page and prompt lines are finished at this point; what is left are the three words that open a
  // block.
  if (section == PROMPT) return read_prompt(r, line, w.word[1], w.offset[1], number);
  *block = section;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes the full code point, so a character beyond ASCII is refused before it is narrowed. The
// blank is excluded because it means unpainted.
bool is_key_char(long u) { return u > 0x20 && u < 0x7F; }

// "K HH note": a key, its attribute in hex, and an optional note.
bool read_colour(Reading& r, Span line, int number) {
  std::size_t i = skip_blanks(line, 0);
  // A '#' that comes first makes the line a comment, so '#' itself can't be defined as a key.
  if (i == line.length || line.text[i] == '#') return true;
  // Through unsigned char, a byte of 0x80 or more stays positive and fails the key test instead of
  // becoming a negative index.
  const unsigned char key = static_cast<unsigned char>(line.text[i]);
  if (!is_key_char(key))
    return fail(r, number, column_of(line, i),
                "a colour key must be one printable ASCII character");
  if (i + 1 < line.length && !is_blank(line.text[i + 1]))
    return fail(r, number, column_of(line, i + 1),
                "a colour key is one character, then a blank and the attribute");
  std::size_t h = skip_blanks(line, i + 1);
  // A digit past the end of the line counts as -1, so "A 1" fails in the same way as "A 1G".
  const int high = h < line.length ? hex_digit(line.text[h]) : -1;
  const int low = h + 1 < line.length ? hex_digit(line.text[h + 1]) : -1;
  if (high < 0 || low < 0)
    return fail(r, number, column_of(line, h),
                "expected the attribute of key '%c' as two hex digits", key);
  // Refuses "A 1F0", which would otherwise pass as attribute 1F with the note "0".
  if (h + 2 < line.length && !is_blank(line.text[h + 2]))
    return fail(r, number, column_of(line, h + 2),
                "the attribute is two hex digits; put a blank before a note");
  if (r.key_defined_on[key] != 0)
    return fail(r, number, column_of(line, i), "colour key '%c' is already defined on line %d", key,
                r.key_defined_on[key]);
  r.key_defined_on[key] = number;
  // "1F" gives 1 * 16 + 15 = 31, which is 0x1F.
  r.key_attr[key] = static_cast<unsigned char>(high * 16 + low);
  return true;
}

// The characters of an art or paint row, one by one; stops at the first
// broken rule. Blanks at the end of the row are dropped first.
template <typename Store>
bool read_row(Reading& r, Span line, int number, const char* block, Store store) {
  line = trim_end(line);
  std::size_t i = 0;
  for (int col = 0; i < line.length; ++col) {
    // Reached only while characters remain, so a row of exactly 80 passes. Blanks beyond column 80
    // were trimmed above and do no harm.
    if (col == SCREEN_COLS)
      return fail(r, number, col + 1, "%s row is longer than %d characters", block, SCREEN_COLS);
    long u;
    std::size_t n =
        utf8_decode(reinterpret_cast<const unsigned char*>(line.text) + i, line.length - i, &u);
    if (u < 0) return fail(r, number, col + 1, "malformed UTF-8");
    if (u == '\t') return fail(r, number, col + 1, "tab in the %s: use blanks", block);
    // The callback has already written its own message when it returns false.
    if (!store(col, u)) return false;
    i += n;
  }
  return true;
}

bool read_art_row(Reading& r, Span line, int number) {
  // Tested before the count goes up, so the row index stays within the arrays.
  if (r.art_rows == SCREEN_ROWS)
    return fail(r, number, 1, "art has more than %d rows", SCREEN_ROWS);
  const int row = r.art_rows++;
  r.art_row_line[row] = number;
  // The row's trailing blanks have no characters to store, so they come from this fill.
  std::memset(r.art[row], BLANK, SCREEN_COLS);
  return read_row(r, line, number, "art", [&](int col, long u) {
    const int b = unicode_to_cp437(static_cast<char32_t>(u));
    if (b < 0) return fail(r, number, col + 1, "U+%04lX has no code page 437 glyph", u);
    r.art[row][col] = static_cast<unsigned char>(b);
    return true;
  });
}

bool read_paint_row(Reading& r, Span line, int number) {
  if (r.paint_rows == SCREEN_ROWS)
    return fail(r, number, 1, "paint has more than %d rows", SCREEN_ROWS);
  const int row = r.paint_rows++;
  r.paint_row_line[row] = number;
  std::memset(r.paint[row], UNPAINTED, SCREEN_COLS);
  return read_row(r, line, number, "paint", [&](int col, long u) {
    // A blank is let through here; whether it leaves a gap between keys is judged later by
    // paint_row.
    if (u != UNPAINTED && !is_key_char(u))
      return fail(r, number, col + 1, "U+%04lX is not a colour key (keys are printable ASCII)", u);
    r.paint[row][col] = static_cast<char>(u);
    // Trailing blanks are trimmed, so the last character stored is a key. "AA B" leaves a length
    // of 4.
    r.paint_length[row] = col + 1;
    return true;
  });
}

bool read_lines(Reading& r, const char* text, std::size_t length) {
  Section block = NONE;
  std::size_t pos = 0;
  int number = 0;
  while (pos < length) {
    const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', length - pos));
    // A last line without a newline is read like the others, and a newline at the very end does
    // not start one more line.
    const std::size_t end = nl ? static_cast<std::size_t>(nl - text) : length;
    Span line{text + pos, end - pos};
    // Drops the carriage return of a CRLF ending, which would otherwise be taken for a character
    // of the row.
    if (line.length > 0 && line.text[line.length - 1] == '\r') --line.length;
    pos = end + 1;
    ++number;
    bool ok = true;
    if (block == NONE) {
      ok = read_header(r, line, number, &block);
    } else if (is_end_line(line)) {
      block = NONE;
    } else if (block == COLOURS) {
      ok = read_colour(r, line, number);
    } else if (block == ART) {
      // An empty line counts as a blank row here and in a paint block, whereas the colours block
      // skips it.
      ok = read_art_row(r, line, number);
    } else {
      ok = read_paint_row(r, line, number);
    }
    if (!ok) return false;
  }
  // Points at the line that opened the block, as the end of the file would not show which block
  // was meant.
  if (block != NONE)
    return fail(r, r.given_on[block], 1, "the %s block has no 'end' line", section_word(block));
  for (const Keyword& k : KEYWORDS)
    if (r.given_on[k.section] == 0 && !is_credit(k.section))
      return fail(r, number < 1 ? 1 : number, 1, "no '%s' %s", k.word,
                  k.section == PAGE || k.section == PROMPT ? "line" : "block");
  return true;
}

// Checks one row of keys against the colours and the art, and paints it.
bool paint_row(Reading& r, int row, PageSource* page) {
  // A row that was not given has length 0 and so no keys. The messages that use this line number
  // then can't be reached.
  const int paint_line = row < r.paint_rows ? r.paint_row_line[row] : 0;
  const int length = row < r.paint_rows ? r.paint_length[row] : 0;
  int painted = 0;
  while (painted < length && r.paint[row][painted] != UNPAINTED) ++painted;
  for (int col = 0; col < length; ++col) {
    const unsigned char key = static_cast<unsigned char>(r.paint[row][col]);
    if (key == UNPAINTED) continue;
    // With "AA B" the painted run is 2, so the key at index 3 is refused and the message names
    // column 3 as the gap.
    if (col > painted)
      return fail(r, paint_line, col + 1,
                  "key after an unpainted cell (column %d): a row's painted cells must run "
                  "unbroken from the first column",
                  painted + 1);
    if (r.key_defined_on[key] == 0)
      return fail(r, paint_line, col + 1, "colour key '%c' is not in the colours block", key);
    // A key with no art row behind it paints a blank in its colours.
    page->ch[row][col] = row < r.art_rows ? r.art[row][col] : BLANK;
    page->attr[row][col] = r.key_attr[key];
  }
  // Art "XYZ" over the keys "AA" is refused at the Z, the first glyph that no key covers.
  if (row < r.art_rows)
    for (int col = painted; col < SCREEN_COLS; ++col)
      if (r.art[row][col] != BLANK)
        return fail(r, r.art_row_line[row], col + 1,
                    "glyph over an unpainted cell would be lost: give it a key or blank it");
  // The painted count is also the index of the first unpainted cell, so a row that stops just
  // before the prompt passes.
  if (row == r.prompt_row && painted > PROMPT_FIRST_COL)
    return fail(r, paint_line, PROMPT_FIRST_COL + 1,
                "paints the prompt's cells: screen row %d must leave columns %d-%d unpainted", row,
                PROMPT_FIRST_COL, PROMPT_LAST_COL);
  page->painted[row] = painted;
  return true;
}

}  // namespace

// A failure while reading leaves *page as it was; one while painting leaves it partly filled, so
// it is of use only after true.
bool parse_page_source(const char* file_name, const char* text, std::size_t length,
                       PageSource* page, PageSourceError* error) {
  // Shared by all calls, so parses must not overlap. The reset drops the previous call's rows and
  // keys, and must precede the two pointers set below.
  static Reading r;
  r = Reading{};
  r.file_name = file_name;
  r.error = error;
  error->message[0] = '\0';
  if (!read_lines(r, text, length)) return false;
  *page = PageSource{};
  std::memcpy(page->name, r.name, sizeof page->name);
  page->prompt_row = r.prompt_row;
  page->info = r.info;
  // Cells that no key paints keep this blank.
  std::memset(page->ch, BLANK, sizeof page->ch);
  for (int row = 0; row < SCREEN_ROWS; ++row)
    if (!paint_row(r, row, page)) return false;
  return true;
}
