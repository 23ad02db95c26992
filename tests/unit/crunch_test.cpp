// The page cruncher: reading page sources, encoding them in the fewest
// bytes, and checking images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/video.h"
#include "screen/crunch_codes.h"
#include "screen/images.h"
#include "screen/uncrunch.h"
#include "tools/crunch_image.h"
#include "tools/page_source.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A cell no page source can paint: no glyph maps to byte 0.
constexpr unsigned char UNTOUCHED_CH = 0x00;
// Neither the colour keys below nor the random palette further down holds 0x5A, so on those pages
// a decoder that writes just the attribute of a cell outside the painted stretch is caught too.
constexpr unsigned char UNTOUCHED_ATTR = 0x5A;

// The low four bits of an attribute are the foreground, bits 4-6 the background and bit 7 the
// blink. The keys overlap on purpose-built pairs: A to C changes the background alone (0x0E to
// 0x1E), while C to D changes all three parts (0x1E to 0x8F).
const char* const TEST_COLOURS =
    "A 0E yellow\n"
    "B 1F white on blue\n"
    "C 1E\n"
    "D 8F blinking white\n"
    "W 07\n";

// Each row in art and paint must bring its own newline, since "end" is appended straight after
// them. An empty string gives a block without rows.
std::string page_text(const std::string& art, const std::string& paint,
                      const char* prompt = "none") {
  // The five colour lines sit at fixed positions in the text, so adding or removing a key moves
  // the line numbers in the expected error messages.
  return std::string("page T\nprompt ") + prompt + "\ncolours\n" + TEST_COLOURS + "end\nart\n" +
         art + "end\npaint\n" + paint + "end\n";
}

// The default file name fits the "page T" line that page_text() writes. The parser compares the
// two, so a source with another page name needs its own file argument.
bool parse(const std::string& text, PageSource* page, PageSourceError* error,
           const char* file = "T.page") {
  return parse_page_source(file, text.data(), text.size(), page, error);
}

Bytes crunch(const PageSource& page) {
  // The buffer is shared between calls, so the bytes are copied out into a vector before the next
  // page can overwrite them.
  static unsigned char image[CRUNCHED_IMAGE_MAX];
  const std::size_t length = crunch_image(page, image);
  return Bytes(image, image + length);
}

// Paints the image with the program's decoder over untouched cells.
void decode(const Bytes& image) {
  // Each decode starts from a fresh marking. expect_good_image() decodes two images of the same
  // page in a row, and without this the second could pass on cells the first one left behind.
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    screenaddr[2 * i] = UNTOUCHED_CH;
    screenaddr[2 * i + 1] = UNTOUCHED_ATTR;
  }
  // The decoder takes a 16-bit length. Even the plain encoding fits: a cell costs at most six
  // bytes (three colour codes and a three-byte run), so 2000 cells need about 12000.
  uncrunch(image.data(), screenaddr, static_cast<std::uint16_t>(image.size()));
}

// The decoded screen holds exactly the page's painted cells, and nothing
// else was touched.
void expect_screen_is(const PageSource& page, const std::string& what) {
  // Counts every differing cell but prints only the first five, so that one slipped row doesn't
  // flood the log with hundreds of lines. The final check reports the full count.
  int wrong = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const unsigned char* cell = screenaddr + 2 * (row * SCREEN_COLS + col);
      // A row's painted cells run unbroken from column 0, so its count alone tells painted from
      // unpainted: with painted[row] at 4, columns 0-3 are painted and 4-79 must still hold the
      // marker.
      const bool painted = col < page.painted[row];
      const unsigned char ch = painted ? page.ch[row][col] : UNTOUCHED_CH;
      const unsigned char attr = painted ? page.attr[row][col] : UNTOUCHED_ATTR;
      if ((cell[0] != ch || cell[1] != attr) && ++wrong <= 5)
        ADD_FAILURE() << what << ": row " << row << " column " << col << " holds " << int(cell[0])
                      << "/" << int(cell[1]) << ", the source has " << int(ch) << "/" << int(attr);
    }
  EXPECT_EQ(wrong, 0) << what;
}

// The plain encoding the cruncher must never lose to: the same colour
// codes and new lines, every cell a byte of its own (a one-cell character
// run where the byte is a code).
Bytes plain_image(const PageSource& page) {
  // The rows are walked from the bottom up: the first painted row met fixes last, and first_attr
  // is overwritten until it holds the colour of the topmost painted row. A page that paints
  // nothing keeps -1 and 0x07, which gives just the two opening codes 0x07 0x10.
  int last = -1;
  int first_attr = 0x07;
  for (int row = SCREEN_ROWS - 1; row >= 0; --row)
    if (page.painted[row] > 0) {
      if (last < 0) last = row;
      first_attr = page.attr[row][0];
    }
  using namespace crunch_code;
  // An image must open with a foreground and a background code, in that order. Attribute 0x1F
  // gives 0x0F 0x11.
  Bytes out = {static_cast<unsigned char>(FOREGROUND + (first_attr & 0x0F)),
               static_cast<unsigned char>(BACKGROUND + ((first_attr >> 4) & 7))};
  // Blink has no on and off codes, only a toggle, and decoding starts with it off. It is therefore
  // sent only when the first cell blinks.
  if (first_attr & 0x80) out.push_back(BLINK_TOGGLE);
  int attr = first_attr;
  // Rows below the last painted one get no new line, which keeps the plain image from being padded
  // and the length comparison from being too easy.
  for (int row = 0; row <= last; ++row) {
    if (row > 0) out.push_back(NEW_LINE);
    for (int col = 0; col < page.painted[row]; ++col) {
      const int a = page.attr[row][col];
      // The exclusive or leaves a bit set wherever the new colour differs from the current one, so
      // each part is tested by itself. From 0x1E to 0x8F it is 0x91: the low bits ask for 0x0F,
      // bit 4 for 0x10 and bit 7 for the toggle 0x1B.
      if ((a ^ attr) & 0x0F) out.push_back(static_cast<unsigned char>(FOREGROUND + (a & 0x0F)));
      if ((a ^ attr) & 0x70) out.push_back(static_cast<unsigned char>(BACKGROUND + ((a >> 4) & 7)));
      if ((a ^ attr) & 0x80) out.push_back(BLINK_TOGGLE);
      // The colour is carried over to the next row as well, because a new line does not reset it
      // in the decoder.
      attr = a;
      const unsigned char ch = page.ch[row][col];
      // A byte below FIRST_CHARACTER would be read as a code if it stood alone. Inside a run it is
      // taken as data, and a run's count is one less than its cells, so 0x00 paints one cell.
      if (ch < FIRST_CHARACTER)
        out.insert(out.end(), {CHAR_RUN, 0x00, ch});
      else
        out.push_back(ch);
    }
  }
  return out;
}

// Everything the cruncher promises about the image of one page.
void expect_good_image(const PageSource& page, const Bytes& image, const std::string& what) {
  ImageProblem problem;
  // A failed check does not stop here: the image is still decoded and compared, so one run shows
  // both the broken rule and the cells it spoils.
  EXPECT_TRUE(check_crunched_image(image.data(), image.size(), &problem))
      << what << ": " << problem.message;
  decode(image);
  expect_screen_is(page, what);
  // The plain image goes through the same decoder and comparison, since its length is a fair limit
  // only if it really paints the page.
  const Bytes plain = plain_image(page);
  decode(plain);
  expect_screen_is(page, what + " (plain)");
  EXPECT_LE(image.size(), plain.size()) << what;
}

// ---------------------------------------------------------------- reading

TEST(PageSource, ReadsCellsKeysAndHeader) {
  // Blocks in any order, comments and blank lines between them, glyphs of
  // control codes, 0x7F and 0xFF, a key given in lower-case hex, and blanks
  // after the painted stretch that are dropped.
  const std::string text =
      "# comment\n"
      "\n"
      "paint\n"
      "ABBx\n"
      "\n"
      "AA          \n"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
      "end\n"
      "prompt 24\n"
      "  # indented comment\n"
      "colours\n"
      "  # a comment in the legend\n"
      "A 0E\n"
      "B 1f  note\n"
      "x\t9A\n"
      "end\n"
      "page T\n"
      "art\n"
      "☺►▼⌂\n"
      "ignored because row 1 paints nothing: only blanks here        \n"
      "a\xC2\xA0\n"
      "════════════════════════════════════════════════════════════════════════════════\n"
      "end\n";
  // The middle row's art is not blank, so this source must fail; its fixed
  // twin below must read.
  PageSource page;
  PageSourceError error;
  EXPECT_FALSE(parse(text, &page, &error));
  EXPECT_STREQ(error.message,
               "T.page:20:1: glyph over an unpainted cell would be lost: give it a key or "
               "blank it");

  std::string fixed = text;
  // Only the words go. The trailing blanks and the newline stay, so row 1 is still there as a
  // blank row and the rows after it keep their places.
  fixed.replace(fixed.find("ignored"),
                std::strlen("ignored because row 1 paints nothing: only "
                            "blanks here"),
                "");
  ASSERT_TRUE(parse(fixed, &page, &error)) << error.message;
  EXPECT_STREQ(page.name, "T");
  EXPECT_EQ(page.prompt_row, 24);
  // The rows not listed are zero. Row 2 counts 2 although its paint line is longer, because the
  // blanks after the last key are not painted cells.
  const int painted[SCREEN_ROWS] = {4, 0, 2, 80};
  for (int row = 0; row < SCREEN_ROWS; ++row) EXPECT_EQ(page.painted[row], painted[row]) << row;
  const unsigned char row0_ch[] = {0x01, 0x10, 0x1F, 0x7F};
  const unsigned char row0_attr[] = {0x0E, 0x1F, 0x1F, 0x9A};
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(page.ch[0][col], row0_ch[col]) << col;
    EXPECT_EQ(page.attr[0][col], row0_attr[col]) << col;
  }
  EXPECT_EQ(page.ch[2][0], 'a');
  // The no-break space U+00A0 is the way to write glyph 0xFF, which looks blank but is a different
  // byte from 0x20.
  EXPECT_EQ(page.ch[2][1], 0xFF);
  EXPECT_EQ(page.ch[3][0], 0xCD);
  EXPECT_EQ(page.ch[3][79], 0xCD);
  EXPECT_EQ(page.attr[3][79], 0x9A);

  // Lines ending in CR LF read the same.
  std::string crlf;
  for (char c : fixed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  PageSource again;
  ASSERT_TRUE(parse(crlf, &again, &error)) << error.message;
  // The comparison covers the whole structure, including cells outside the painted stretch and any
  // padding. It holds only while the parser leaves the same bytes in both objects, so a field it
  // didn't set could make this fail.
  EXPECT_EQ(std::memcmp(&page, &again, sizeof page), 0);
}

TEST(PageSource, PaintedCellsMayHoldBlanksAndShortArt) {
  // A coloured bar of blanks with no art under it, and the prompt's row
  // painted right up to the prompt.
  const std::string paint = "BBBBBBBBBB\n" + std::string(23, '\n') + std::string(32, 'W') + "\n";
  PageSource page;
  PageSourceError error;
  ASSERT_TRUE(parse(page_text("", paint, "24"), &page, &error)) << error.message;
  EXPECT_EQ(page.painted[0], 10);
  EXPECT_EQ(page.ch[0][9], 0x20);
  EXPECT_EQ(page.attr[0][9], 0x1F);
  EXPECT_EQ(page.painted[24], 32);
}

struct BadSource {
  const char* what;
  std::string text;
  // Part of the input, not only of the message: the page name is checked against it, with the
  // directory and the extension left out.
  const char* file;
  const char* message;  // the whole message, position included
};

// page_text(): line 1 page, 2 prompt, 3 colours, 4-8 keys, 9 end, 10 art,
// art rows from line 11, then end, paint, paint rows.
std::string with_art_rows(int rows) {
  std::string art;
  for (int i = 0; i < rows; ++i) art += "x\n";
  return art;
}

const BadSource BAD_SOURCES[] = {
    {"credit without its text", "page T\ntitle   \n", "T.page",
     "T.page:2:9: 'title' needs its text"},
    {"second author", "page T\nauthor A\nauthor B\n", "T.page",
     "T.page:3:1: second 'author' line; the first is on line 2"},
    {"title too long", "page T\ntitle " + std::string(36, 'x') + "\n", "T.page",
     "T.page:2:42: the title is longer than 35 characters"},
    {"group without a glyph", "page T\ngroup a\tb\n", "T.page",
     "T.page:2:8: U+0009 can't stand in a group: it has no printable code page 437 glyph"},
    {"date that is no date", "page T\ndate 20271301\n", "T.page",
     "T.page:2:6: the date is eight digits, year month day: 20270814"},
    {"date too short", "page T\ndate 2027081\n", "T.page",
     "T.page:2:6: the date is eight digits, year month day: 20270814"},
    {"page name other than the file's", page_text("", ""), "dir/OPEN.page",
     "dir/OPEN.page:1:6: page name 'T' does not match the file name 'OPEN'"},
    {"lower-case page name", "page Tx\n", "Tx.page",
     "Tx.page:1:7: page name may hold only upper-case letters, digits and '_'"},
    {"page name starting with a digit", "page 1A\n", "1A.page",
     "1A.page:1:6: page name may not start with a digit"},
    {"page name kept for the compiler", "page _A\n", "_A.page",
     "_A.page:1:6: page name may not start with '__' or '_' and a letter"},
    {"page name of the catalogue", "page PAGE_IMAGES\n", "PAGE_IMAGES.page",
     "PAGE_IMAGES.page:1:6: page name PAGE_IMAGES is taken by the catalogue of pages"},
    {"page name too long", "page " + std::string(32, 'A') + "\n", "T.page",
     "T.page:1:6: page name is longer than 31 characters"},
    {"page without a name", "page\n", "T.page", "T.page:1:5: 'page' needs the page name"},
    {"two page lines", "page T\n\npage T\n", "T.page",
     "T.page:3:1: second 'page' line; the first is on line 1"},
    {"prompt on another row", "page T\nprompt 22\n", "T.page",
     "T.page:2:8: prompt must be 23, 24 or none"},
    {"text after a block's start", "colours please\n", "T.page",
     "T.page:1:9: unexpected text after 'colours'"},
    {"unknown line", "page T\n  pallette\n", "T.page",
     "T.page:2:3: unknown line 'pallette': expected page, prompt, title, author, group, date, "
     "colours, art or paint"},
    {"end outside a block", "end\n", "T.page", "T.page:1:1: 'end' outside a block"},
    {"block without an end", "page T\nart\nx\n", "T.page",
     "T.page:2:1: the art block has no 'end' line"},
    {"no paint block", "page T\nprompt none\ncolours\nend\nart\nend\n", "T.page",
     "T.page:6:1: no 'paint' block"},
    {"colour key that is not ASCII", "colours\n\xC3\xA9 0E\n", "T.page",
     "T.page:2:1: a colour key must be one printable ASCII character"},
    {"colour key of two characters", "colours\nYY 0E\n", "T.page",
     "T.page:2:2: a colour key is one character, then a blank and the attribute"},
    {"attribute not in hex", "colours\nY 0G\n", "T.page",
     "T.page:2:3: expected the attribute of key 'Y' as two hex digits"},
    {"attribute of three digits", "colours\nY 0E0\n", "T.page",
     "T.page:2:5: the attribute is two hex digits; put a blank before a note"},
    {"key given twice", "colours\nY 0E\n\nY 0F\n", "T.page",
     "T.page:4:1: colour key 'Y' is already defined on line 2"},
    {"art row past column 79", page_text(std::string(80, 'x') + "y\n", ""), "T.page",
     "T.page:11:81: art row is longer than 80 characters"},
    {"26 art rows", page_text(with_art_rows(26), ""), "T.page",
     "T.page:36:1: art has more than 25 rows"},
    {"glyph outside code page 437", page_text("ab\xE2\x96\xAA\n", ""), "T.page",
     "T.page:11:3: U+25AA has no code page 437 glyph"},
    {"malformed UTF-8", page_text("a\xE2\x96\n", "AA\n"), "T.page", "T.page:11:2: malformed UTF-8"},
    {"tab in the art", page_text("a\tb\n", "AAA\n"), "T.page",
     "T.page:11:2: tab in the art: use blanks"},
    {"unknown key", page_text("abc\n", "AAZ\n"), "T.page",
     "T.page:14:3: colour key 'Z' is not in the colours block"},
    {"key that is not ASCII", page_text("ab\n", "A\xE2\x96\x88\n"), "T.page",
     "T.page:14:2: U+2588 is not a colour key (keys are printable ASCII)"},
    {"gap in the painted cells", page_text("abcd\n", "AA B\n"), "T.page",
     "T.page:14:4: key after an unpainted cell (column 3): a row's painted cells must run "
     "unbroken from the first column"},
    {"glyph over an unpainted cell", page_text("\n  x\n", "\nAA\n"), "T.page",
     "T.page:12:3: glyph over an unpainted cell would be lost: give it a key or blank it"},
    {"glyph on a row with no paint row", page_text("\n\nx\n", "A\n"), "T.page",
     "T.page:13:1: glyph over an unpainted cell would be lost: give it a key or blank it"},
    {"painted prompt cell",
     page_text("", std::string(23, '\n') + std::string(33, 'A') + "\n", "23"), "T.page",
     "T.page:36:33: paints the prompt's cells: screen row 23 must leave columns 32-47 "
     "unpainted"},
};

TEST(PageSource, ReadsTheCreditsAsCodePage437) {
  // The credit lines may stand before the page line. The title's trailing blanks are dropped and
  // its é becomes the single byte 0x82, while the group, which is not given, reads as an empty
  // string.
  const std::string text =
      "title  Sol \xC3\xA9t\xC3\xA9  \nauthor Ochre\ndate 20270814\n" + page_text("x\n", "A\n");
  PageSource page;
  PageSourceError error;
  ASSERT_TRUE(parse(text, &page, &error)) << error.message;
  EXPECT_STREQ(page.info.title, "Sol \x82t\x82");
  EXPECT_STREQ(page.info.author, "Ochre");
  EXPECT_STREQ(page.info.group, "");
  EXPECT_STREQ(page.info.date, "20270814");
}

TEST(PageSource, EachBrokenRuleGivesItsMessageAndPlace) {
  for (const BadSource& bad : BAD_SOURCES) {
    // Both objects are new for each source, so a message can't be left over from the case before.
    PageSource page;
    PageSourceError error;
    EXPECT_FALSE(parse(bad.text, &page, &error, bad.file)) << bad.what;
    EXPECT_STREQ(error.message, bad.message) << bad.what;
  }
}

// --------------------------------------------------------------- encoding

struct Encoding {
  const char* what;
  std::string art;
  std::string paint;
  // The exact bytes, not just their number: where two encodings are equally short, the choice
  // between them is fixed here too.
  Bytes expected;
};

// A space run costs two bytes and a character run three, so they pay from three blanks and from
// four equal glyphs. In the worked example, colour 0x1E opens as 0x0E 0x11, the three blanks
// become 0x19 0x02 and the four stars 0x1A 0x03 '*'. After the new line, 0x8F needs a foreground,
// a background and a toggle.
const Encoding ENCODINGS[] = {
    {"the worked example",
     "Hi   ****\nok\n",
     "CCCCCCCCC\nDD\n",
     {0x0E, 0x11, 'H', 'i', 0x19, 0x02, 0x1A, 0x03, '*', 0x18, 0x0F, 0x10, 0x1B, 'o', 'k'}},
    {"a page that paints nothing", "", "", {0x07, 0x10}},
    {"blinking first cell", "x\n", "D\n", {0x0F, 0x10, 0x1B, 'x'}},
    {"two blanks: plain wins the tie", "\n", "AA\n", {0x0E, 0x10, ' ', ' '}},
    {"three blanks: space run", "\n", "AAA\n", {0x0E, 0x10, 0x19, 0x02}},
    {"three of a glyph: plain wins the tie", "xxx\n", "AAA\n", {0x0E, 0x10, 'x', 'x', 'x'}},
    {"four of a glyph: character run", "xxxx\n", "AAAA\n", {0x0E, 0x10, 0x1A, 0x03, 'x'}},
    {"a full-width bar", "\n", std::string(80, 'B') + "\n", {0x0F, 0x11, 0x19, 0x4F}},
    {"control glyphs only as runs",
     "►◄◄\n",
     "AAA\n",
     {0x0E, 0x10, 0x1A, 0x00, 0x10, 0x1A, 0x01, 0x11}},
    {"a stretch ends where the colour changes",
     "xxxxxxxx\n",
     "AAAABBBB\n",
     {0x0E, 0x10, 0x1A, 0x03, 'x', 0x0F, 0x11, 0x1A, 0x03, 'x'}},
    {"only the part that changes",
     "abcd\n",
     "ACDA\n",
     {0x0E, 0x10, 'a', 0x11, 'b', 0x0F, 0x10, 0x1B, 'c', 0x0E, 0x1B, 'd'}},
    {"colours carry across rows", "a\nb\n", "A\nA\n", {0x0E, 0x10, 'a', 0x18, 'b'}},
    {"unpainted rows before, between and after",
     "\na\n\nb\n\n\n",
     "\nA\n\nA\n\n\n",
     {0x0E, 0x10, 0x18, 'a', 0x18, 0x18, 'b'}},
    {"row 24 and column 79",
     std::string(24, '\n') + std::string(79, ' ') + "z\n",
     std::string(24, '\n') + std::string(80, 'A') + "\n",
     {0x0E, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
      0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x19, 0x4E, 'z'}},
};

TEST(CrunchImage, ShortestBytesForEachCase) {
  for (const Encoding& e : ENCODINGS) {
    PageSource page;
    PageSourceError error;
    ASSERT_TRUE(parse(page_text(e.art, e.paint), &page, &error)) << e.what << ": " << error.message;
    const Bytes image = crunch(page);
    EXPECT_EQ(image, e.expected) << e.what;
    // Decoding the image as well shows whether a mismatch above is merely another encoding of the
    // same cells or a wrong picture.
    expect_good_image(page, image, e.what);
  }
}

// Deterministic pseudo-random pages drawn from few glyphs and colours, so
// that runs of every length meet colour changes, blanks and control glyphs.
TEST(CrunchImage, RandomPagesDecodeExactlyAndNeverLoseToPlain) {
  // The blank is listed twice to make it twice as likely. 0x19 and 0x1A are themselves the codes
  // of the two runs, so they test that a glyph is not taken for a code.
  const unsigned char glyphs[] = {0x20, 0x20, 0xDB, 'a', 0x19, 0x1A, 0xFF};
  const unsigned char attrs[] = {0x07, 0x0E, 0x1F, 0x8E, 0x70};
  // The fixed seed gives the same 200 pages on every run, so the trial number in a failure is
  // enough to find the page again.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The result comes from
    // the upper half because the low bits of such a sequence repeat after a short cycle. It lies
    // in 0 to n - 1, so n must not be zero.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int trial = 0; trial < 200; ++trial) {
    // No parser fills this page, so the braces zero the fields the loop doesn't set.
    PageSource page{};
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      // About a quarter of the rows are left unpainted. The others get a length from 0 to 80, the
      // + 1 letting a full row occur.
      page.painted[row] = next(4) == 0 ? 0 : static_cast<int>(next(SCREEN_COLS + 1));
      unsigned char ch = glyphs[0];
      unsigned char attr = attrs[0];
      for (int col = 0; col < page.painted[row]; ++col) {
        // Glyph and colour change at separate moments and otherwise carry on, so runs form and
        // colour changes fall inside them as well as at their ends.
        if (next(5) == 0) ch = glyphs[next(sizeof glyphs)];
        if (next(8) == 0) attr = attrs[next(sizeof attrs)];
        page.ch[row][col] = ch;
        page.attr[row][col] = attr;
      }
    }
    expect_good_image(page, crunch(page), "random page " + std::to_string(trial));
    // The checks don't end the test by themselves, so this stops at the first bad page instead of
    // repeating the failure for up to 199 more.
    if (HasFailure()) break;
  }
}

// ------------------------------------------------------------ built pages

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps the line ends as they are in the file, so the parser sees the real bytes. A
  // file that can't be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BuiltPages, EverySourceIsBuiltAndDecodesToItsCells) {
  const std::filesystem::path dir = std::filesystem::path(BALLOT_SOURCE_DIR) / "screen/pages";
  int sources = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".page") ++sources;
  // The equal counts work together with the loop below, which finds a source for each image by
  // name. As long as the image names differ, no source can then be left without an image.
  EXPECT_EQ(PAGE_IMAGE_COUNT, sources);
  for (int i = 0; i < PAGE_IMAGE_COUNT; ++i) {
    const PageImage& built = PAGE_IMAGES[i];
    const std::filesystem::path path = dir / (std::string(built.name) + ".page");
    const std::string text = read_file(path);
    PageSource page;
    PageSourceError error;
    // An assertion rather than an expectation, because without a parsed page there are no cells to
    // compare the image with.
    ASSERT_TRUE(parse_page_source(path.string().c_str(), text.data(), text.size(), &page, &error))
        << error.message;
    EXPECT_EQ(built.prompt_row, page.prompt_row) << built.name;
    // The cells come from the source as it is on disk now, so an image built from an earlier state
    // of the page fails here.
    expect_good_image(page, Bytes(built.data, built.data + built.length), built.name);
  }
}

// ----------------------------------------------------------------- checking

struct BadImage {
  const char* what;
  Bytes image;
  const char* message;
};

// The two colour codes take bytes 0 and 1, so the tail starts at byte 2 + count, on row count.
// With 25 new lines the 'x' is byte 27 on row 25, as the message for that case says.
Bytes new_lines_then(int count, Bytes tail) {
  Bytes image = {0x07, 0x10};
  image.insert(image.end(), static_cast<std::size_t>(count), 0x18);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

TEST(CheckCrunchedImage, FindsEachProblem) {
  // Byte positions count from 0, and a problem inside a run is reported at the run's code, not at
  // its count. A count of 0x50 means 81 cells, one too many for a row. In the next case each 0x19
  // 0x4F fills a row exactly, which leaves no room for the 'x' at byte 7.
  const BadImage bad[] = {
      {"empty", {}, "does not start with a foreground code and a background code"},
      {"no colours first",
       {'A', 0x10},
       "does not start with a foreground code and a background code"},
      {"foreground only",
       {0x0E, 'A'},
       "does not start with a foreground code and a background code"},
      {"cut-off space run", {0x0E, 0x10, 0x19}, "ends inside the space run at byte 2"},
      {"cut-off character run",
       {0x0E, 0x10, 0x1A, 0x00},
       "ends inside the character run at byte 2"},
      {"byte that means nothing", {0x0E, 0x10, 0x1C, 'A'}, "byte 2 is 0x1C, which means nothing"},
      {"run past column 79", {0x0E, 0x10, 0x19, 0x50}, "byte 2 paints past column 79 of row 0"},
      {"glyph past column 79",
       {0x0E, 0x10, 0x19, 0x4F, 0x18, 0x19, 0x4F, 'x'},
       "byte 7 paints past column 79 of row 1"},
      {"row 25", new_lines_then(25, {'x'}), "byte 27 paints below row 24 (row 25)"},
  };
  for (const BadImage& b : bad) {
    ImageProblem problem;
    EXPECT_FALSE(check_crunched_image(b.image.data(), b.image.size(), &problem)) << b.what;
    EXPECT_STREQ(problem.message, b.message) << b.what;
  }
  // These images go right up to the limits: colours with no cells, a full row of 80 blanks, and a
  // full row 24. The 0x00 at the end of that one is the run's glyph, although the same byte
  // outside a run would be a foreground code.
  const Bytes good[] = {
      {0x0E, 0x10},
      {0x0E, 0x10, 0x1B, 0x19, 0x4F},
      new_lines_then(24, {0x1A, 0x4F, 0x00}),
      new_lines_then(75, {}),  // new lines alone paint nothing
  };
  for (const Bytes& g : good) {
    ImageProblem problem;
    EXPECT_TRUE(check_crunched_image(g.data(), g.size(), &problem)) << problem.message;
  }
}

}  // namespace
