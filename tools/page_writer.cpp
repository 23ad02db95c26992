#include "tools/page_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "art/sauce.h"
#include "console/cp437.h"
#include "tools/page_source.h"
#include "tools/screen_dump.h"

namespace {

constexpr const char* COLOUR_NAMES[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

// A key that says its colour on black: lower case the dark colour, upper
// case the bright one (w light grey, W white, k black, K dark grey).
constexpr char COLOUR_LETTERS[] = "kbgcrmywKBGCRMYW";

// Keys for colours on a coloured paper, in the order they are handed out.
constexpr char OTHER_KEYS[] =
    "0123456789!$%&*+-=@^~:;<>?/|()[]{}_',.`\"\\"
    "adefhijlnopqstuvxzADEFHIJLNOPQSTUVXZ";

// The cells of a row up to its last one that is not cleared.
int art_extent(const unsigned char* row) {
  int extent = SCREEN_COLS;
  while (extent > 0 && is_cleared(row + 2 * (extent - 1))) --extent;
  return extent;
}

struct Line {
  std::string text;  // without its line end
};

// The source's lines; *crlf when its first line ends in CR LF, the ending
// new lines then get too.
std::vector<Line> split_lines(const std::string& text, bool* crlf, bool* final_end) {
  std::vector<Line> lines;
  *crlf = false;
  *final_end = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({text.substr(pos)});
      *final_end = false;
      return lines;
    }
    std::size_t end = nl;
    if (end > pos && text[end - 1] == '\r') --end;
    if (lines.empty()) *crlf = end < nl;
    lines.push_back({text.substr(pos, end - pos)});
    pos = nl + 1;
  }
  return lines;
}

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

std::string first_word(const std::string& s) {
  const std::string t = trim(s);
  const std::size_t blank = t.find_first_of(" \t");
  return blank == std::string::npos ? t : t.substr(0, blank);
}

// Where each block's lines lie in the source: between `begin` (the line
// naming the block) and `end` (its end line).
struct Block {
  int begin = -1, end = -1;
};

struct Layout {
  Block colours, art, paint;
};

Layout find_blocks(const std::vector<Line>& lines) {
  Layout layout;
  Block* open = nullptr;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string word = first_word(lines[i].text);
    if (open) {
      if (trim(lines[i].text) == "end") open->end = i, open = nullptr;
    } else if (word == "colours") {
      open = &layout.colours, open->begin = i;
    } else if (word == "art") {
      open = &layout.art, open->begin = i;
    } else if (word == "paint") {
      open = &layout.paint, open->begin = i;
    }
  }
  return layout;
}

int hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

struct Keys {
  std::vector<char> order;  // as defined
  int attr_of[128];         // -1: not a key
  Keys() { std::fill(std::begin(attr_of), std::end(attr_of), -1); }
  void add(char key, int attr) {
    order.push_back(key);
    attr_of[static_cast<unsigned char>(key)] = attr;
  }
  bool taken(char key) const { return attr_of[static_cast<unsigned char>(key)] >= 0; }
  // The first key defined for `attr`, or 0.
  char of(int attr) const {
    for (char k : order)
      if (attr_of[static_cast<unsigned char>(k)] == attr) return k;
    return 0;
  }
};

// The keys of a colours block that the parser has accepted.
void read_keys(const std::vector<Line>& lines, Block block, Keys* keys) {
  for (int i = block.begin + 1; i < block.end; ++i) {
    const std::string t = trim(lines[i].text);
    if (t.empty() || t[0] == '#') continue;
    const std::size_t h = t.find_first_not_of(" \t", 1);
    keys->add(t[0], hex(t[h]) * 16 + hex(t[h + 1]));
  }
}

// A new key for `attr`: its colour letter on black when free, else the
// first free one of the rest.
char new_key(const Keys& keys, int attr) {
  if ((attr & 0xF0) == 0 && !keys.taken(COLOUR_LETTERS[attr])) return COLOUR_LETTERS[attr];
  for (const char* k = OTHER_KEYS; *k; ++k)
    if (!keys.taken(*k)) return *k;
  for (const char* k = COLOUR_LETTERS; *k; ++k)
    if (!keys.taken(*k)) return *k;
  return 0;
}

std::string key_line(char key, int attr) {
  char line[64];
  std::snprintf(line, sizeof line, "%c %02X  %s on %s", key, attr, COLOUR_NAMES[attr & 0x0F],
                COLOUR_NAMES[(attr >> 4) & 0x07]);
  return line;
}

std::string utf8_of(unsigned char glyph) {
  char bytes[4];
  return std::string(bytes, utf8_encode(cp437_to_unicode(glyph), bytes));
}

// Code page 437 credit text as UTF-8; bytes without a printable glyph
// become '?', so the source stays readable.
std::string credit_text(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    out += b < 0x20 || b == 0x7F ? std::string("?") : utf8_of(b);
  }
  return out;
}

}  // namespace

bool write_page_source(const char* name, const ArtImage& image, const std::string* existing,
                       int prompt_row, std::string* out, std::string* why) {
  static PageSource old;
  std::vector<Line> lines;
  bool crlf = false;
  bool final_end = true;
  Layout layout;
  Keys keys;
  std::vector<std::string> old_paint(SCREEN_ROWS);
  int old_art_rows = 0, old_paint_rows = 0;
  if (existing) {
    PageSourceError error;
    const std::string file = std::string(name) + ".page";
    if (!parse_page_source(file.c_str(), existing->data(), existing->size(), &old, &error)) {
      *why = std::string("the page's source is broken: ") + error.message;
      return false;
    }
    lines = split_lines(*existing, &crlf, &final_end);
    layout = find_blocks(lines);
    read_keys(lines, layout.colours, &keys);
    old_art_rows = layout.art.end - layout.art.begin - 1;
    old_paint_rows = layout.paint.end - layout.paint.begin - 1;
    for (int r = 0; r < old_paint_rows; ++r) old_paint[r] = lines[layout.paint.begin + 1 + r].text;
  }
  const int first_new_key = static_cast<int>(keys.order.size());
  if (!existing) {
    // A new page's keys go out in order of attribute, so the colours block
    // reads in order and the keys don't hang on where a colour first shows.
    bool used[256] = {};
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      const unsigned char* cells = image.cells + 2 * row * SCREEN_COLS;
      for (int col = 0; col < art_extent(cells); ++col) used[cells[2 * col + 1]] = true;
    }
    for (int attr = 0; attr < 256; ++attr) {
      if (!used[attr]) continue;
      const char key = new_key(keys, attr);
      if (!key) {
        *why = "the picture uses more colours than a page has keys for";
        return false;
      }
      keys.add(key, attr);
    }
  }

  std::vector<std::string> art(SCREEN_ROWS), paint(SCREEN_ROWS);
  bool kept[SCREEN_ROWS] = {};
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const unsigned char* cells = image.cells + 2 * row * SCREEN_COLS;
    int extent = art_extent(cells);
    if (existing) {
      // Cleared cells the old source paints stay painted: they look the same.
      if (old.painted[row] > extent) extent = old.painted[row];
      bool same = extent == old.painted[row];
      for (int col = 0; same && col < extent; ++col)
        same = cells[2 * col] == old.ch[row][col] && cells[2 * col + 1] == old.attr[row][col];
      if (same) {
        kept[row] = true;
        art[row] = row < old_art_rows ? lines[layout.art.begin + 1 + row].text : "";
        paint[row] = row < old_paint_rows ? old_paint[row] : "";
        continue;
      }
    }
    std::string glyphs;
    std::size_t glyph_bytes = 0;  // up to the last glyph: blanks at a line's end don't count
    for (int col = 0; col < extent; ++col) {
      const unsigned char ch = cells[2 * col];
      const int attr = cells[2 * col + 1];
      glyphs += utf8_of(ch);
      if (ch != ' ') glyph_bytes = glyphs.size();
      // The key the old source paints here, if it still gives this colour.
      char key = 0;
      if (existing && col < static_cast<int>(old_paint[row].size())) {
        const char k = old_paint[row][col];
        if (k != ' ' && keys.attr_of[static_cast<unsigned char>(k)] == attr) key = k;
      }
      if (!key) key = keys.of(attr);
      if (!key) {
        key = new_key(keys, attr);
        if (!key) {
          *why = "the picture uses more colours than a page has keys for";
          return false;
        }
        keys.add(key, attr);
      }
      paint[row] += key;
    }
    art[row] = glyphs.substr(0, glyph_bytes);
  }

  // A block ends at a line that reads "end", so no row may read so.
  for (int row = 0; row < SCREEN_ROWS; ++row)
    if (art[row] == "end" || paint[row] == "end") {
      *why = "row " + std::to_string(row) + (art[row] == "end" ? " reads" : "'s colour keys read") +
             " \"end\" alone, which ends a block of a page source: change a cell of it";
      return false;
    }

  // A block holds lines up to its last non-empty one; the rows after that
  // keep the old block's empty lines when they did not change.
  auto block_rows = [&](const std::vector<std::string>& rows, int old_rows) {
    int n = SCREEN_ROWS;
    while (n > 0 && rows[n - 1].empty() && !(kept[n - 1] && n - 1 < old_rows)) --n;
    return n;
  };
  const int art_rows = block_rows(art, old_art_rows);
  const int paint_rows = block_rows(paint, old_paint_rows);

  std::vector<std::string> new_keys;
  const std::vector<char> added(keys.order.begin() + first_new_key, keys.order.end());
  for (char k : added) new_keys.push_back(key_line(k, keys.attr_of[static_cast<unsigned char>(k)]));

  std::vector<std::string> result;
  if (!existing) {
    result.push_back(std::string("page ") + name);
    result.push_back(prompt_row == NO_PROMPT ? "prompt none"
                                             : "prompt " + std::to_string(prompt_row));
    const struct {
      const char* word;
      const char* text;
    } credits[] = {{"title", image.info.title},
                   {"author", image.info.author},
                   {"group", image.info.group},
                   {"date", sauce_date_valid(image.info.date) ? image.info.date : ""}};
    for (const auto& c : credits)
      if (c.text[0]) result.push_back(std::string(c.word) + " " + credit_text(c.text));
    result.push_back("");
    result.push_back("colours");
    for (const std::string& k : new_keys) result.push_back(k);
    result.push_back("end");
    result.push_back("");
    result.push_back("art");
    for (int r = 0; r < art_rows; ++r) result.push_back(art[r]);
    result.push_back("end");
    result.push_back("");
    result.push_back("paint");
    for (int r = 0; r < paint_rows; ++r) result.push_back(paint[r]);
    result.push_back("end");
  } else {
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      if (i == layout.colours.end)
        for (const std::string& k : new_keys) result.push_back(k);
      if (i == layout.art.begin + 1) {
        for (int r = 0; r < art_rows; ++r) result.push_back(art[r]);
        i = layout.art.end;
      } else if (i == layout.paint.begin + 1) {
        for (int r = 0; r < paint_rows; ++r) result.push_back(paint[r]);
        i = layout.paint.end;
      }
      result.push_back(lines[i].text);
    }
  }
  out->clear();
  for (std::size_t i = 0; i < result.size(); ++i) {
    *out += result[i];
    if (i + 1 < result.size() || final_end) *out += crlf ? "\r\n" : "\n";
  }
  return true;
}
