// The art files: SAUCE records, .bin, .xb and .ans written and read back,
// and every file a page can't be made of refused with its reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "art/art_formats.h"
#include "art/sauce.h"
#include "art/sauce_format.h"
#include "art/xbin_format.h"
#include "tools/screen_dump.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies by the string's own length, so control codes such as 0x1A and 0x1B reach the readers
// unchanged.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A screen of cells drawn from few glyphs and colours, so that runs of
// every kind meet: deterministic for a seed.
void random_screen(std::uint32_t seed, unsigned char* cells) {
  // The space stands twice to be drawn twice as often. 0x1A and 0x1B are left out: in an ANSI file
  // they end the text and start an escape sequence.
  const unsigned char glyphs[] = {' ', ' ', 0xDB, 0xDC, 'a', 0x18, 0x1F, 0xFA, 0xFF};
  // No attribute here has bit 7 set. That bit is blink, which the readers refuse, so adding a
  // value such as 0x8E would make the round trips fail.
  const unsigned char attrs[] = {0x07, 0x07, 0x0E, 0x1F, 0x08, 0x70, 0x4C};
  // Advances the caller's copy of the seed through the captured reference and gives a number from
  // 0 to n - 1. It takes the bits from 16 up because the low bits of such a generator repeat after
  // a few steps; the 32-bit multiplication is meant to wrap.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  unsigned char ch = ' ', attr = 0x07;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    // Glyph and colour are redrawn independently, about every fourth and every sixth cell, and
    // otherwise carry over. That yields stretches where only one of them repeats, where both do
    // and where neither does, which a run-length writer has to tell apart.
    if (next(4) == 0) ch = glyphs[next(sizeof glyphs)];
    if (next(6) == 0) attr = attrs[next(sizeof attrs)];
    cells[2 * i] = ch;
    cells[2 * i + 1] = attr;
  }
}

// Zeroes the image first, so the parts not set here are the same on every run. Each snprintf cuts
// its text to the field and ends it with a null.
ArtImage credited(const char* title) {
  ArtImage image{};
  clear_cells(image.cells);
  std::snprintf(image.info.title, sizeof image.info.title, "%s", title);
  std::snprintf(image.info.author, sizeof image.info.author, "Vellum");
  std::snprintf(image.info.group, sizeof image.info.group, "Glasshour");
  std::snprintf(image.info.date, sizeof image.info.date, "20270814");
  return image;
}

// The first image is what was wanted, the second what was read; a message gives the read pair of
// glyph and attribute first, then the wanted one.
void expect_same_cells(const ArtImage& a, const ArtImage& b, const std::string& what) {
  int wrong = 0;
  // The count goes up only for a cell that differs, and goes on past three. A wholly wrong page
  // thus prints three cells, not 2000.
  for (int i = 0; i < SCREEN_CELLS; ++i)
    if ((a.cells[2 * i] != b.cells[2 * i] || a.cells[2 * i + 1] != b.cells[2 * i + 1]) &&
        ++wrong <= 3)
      ADD_FAILURE() << what << ": row " << i / SCREEN_COLS << " column " << i % SCREEN_COLS << ": "
                    << int{b.cells[2 * i]} << "/" << int{b.cells[2 * i + 1]} << ", not "
                    << int{a.cells[2 * i]} << "/" << int{a.cells[2 * i + 1]};
  // Fails with the full count, which the three messages above can't show. The failure is not
  // fatal, so callers that loop must look at HasFailure themselves.
  EXPECT_EQ(wrong, 0) << what;
}

// ------------------------------------------------------------------ SAUCE

TEST(Sauce, EveryFormatWritesItsRecordAndReadsItsCreditsBack) {
  const struct {
    const char* extension;
    unsigned char data_type, file_type;
    unsigned tinfo1, tinfo2;
    const char* font;
  } expected[] = {
      {".bin", sauce::DATA_BINARY_TEXT, 40, 0, 0, "IBM VGA"},
      {".xb", sauce::DATA_XBIN, sauce::FILE_XBIN, 0, 0, ""},
      {".ans", sauce::DATA_CHARACTER, sauce::FILE_ANSI, 80, 25, "IBM VGA"},
  };
  for (const auto& e : expected) {
    const ArtFormat* format = art_format_of((std::string("x") + e.extension).c_str());
    ASSERT_NE(format, nullptr) << e.extension;
    ArtImage image = credited("Sunburn \x8E");
    random_screen(7, image.cells);
    const Bytes file = format->write(image);
    SauceRecord record;
    std::size_t content = 0;
    const char* why = "";
    ASSERT_EQ(find_sauce(file.data(), file.size(), &record, &content, &why), SauceFound::FOUND)
        << e.extension;
    EXPECT_STREQ(record.info.title, "Sunburn \x8E") << e.extension;
    EXPECT_STREQ(record.info.author, "Vellum") << e.extension;
    EXPECT_STREQ(record.info.group, "Glasshour") << e.extension;
    EXPECT_STREQ(record.info.date, "20270814") << e.extension;
    EXPECT_EQ(record.data_type, e.data_type) << e.extension;
    EXPECT_EQ(record.file_type, e.file_type) << e.extension;
    EXPECT_EQ(record.tinfo[0], e.tinfo1) << e.extension;
    EXPECT_EQ(record.tinfo[1], e.tinfo2) << e.extension;
    EXPECT_EQ(record.flags & sauce::FLAG_ICE_COLOURS, 0) << e.extension << ": iCE colours off";
    EXPECT_STREQ(record.font, e.font) << e.extension;
    // The record's file size is the content's, the end-of-file byte after it.
    const unsigned char* r = file.data() + file.size() - sauce::RECORD_SIZE;
    const unsigned long size = r[sauce::FILE_SIZE] | r[sauce::FILE_SIZE + 1] << 8 |
                               r[sauce::FILE_SIZE + 2] << 16 |
                               static_cast<unsigned long>(r[sauce::FILE_SIZE + 3]) << 24;
    EXPECT_EQ(size, content - 1) << e.extension;
    EXPECT_EQ(file[content - 1], sauce::END_OF_FILE) << e.extension;

    ArtImage back{};
    ArtReport error{};
    ASSERT_TRUE(format->read("x", file.data(), file.size(), &back, &error)) << error.message;
    expect_same_cells(image, back, e.extension);
    EXPECT_STREQ(back.info.title, "Sunburn \x8E") << e.extension;
  }
}

// A record with a comment block: the block is not part of the picture.
Bytes bin_with_comments(int lines, bool block_there) {
  // Takes a finished .bin apart and puts it together again as cells, end-of-file byte, comment
  // block if wanted, record. The record has to stay last, as it is looked for from the end of the
  // file.
  ArtImage image = credited("T");
  random_screen(3, image.cells);
  Bytes file = write_bin_file(image);
  Bytes record(file.end() - sauce::RECORD_SIZE, file.end());
  file.resize(file.size() - sauce::RECORD_SIZE);
  if (block_there) {
    // Five bytes of mark and 64 for each line, so two lines make 133 bytes.
    const std::string block = "COMNT" + std::string(64 * lines, 'c');
    file.insert(file.end(), block.begin(), block.end());
  }
  // The count is set whether or not the block was added; without the block the record promises
  // lines that aren't there. One byte holds it, so lines must be 0 to 255.
  record[sauce::COMMENTS] = static_cast<unsigned char>(lines);
  file.insert(file.end(), record.begin(), record.end());
  return file;
}

TEST(Sauce, CommentsAreSkippedAndAMissingBlockIsBroken) {
  const Bytes file = bin_with_comments(2, true);
  SauceRecord record;
  std::size_t content = 0;
  const char* why = "";
  ASSERT_EQ(find_sauce(file.data(), file.size(), &record, &content, &why), SauceFound::FOUND);
  EXPECT_EQ(record.comments, 2);
  EXPECT_EQ(content, static_cast<std::size_t>(SCREEN_BYTES + 1));
  ArtImage back{};
  ArtReport error{};
  EXPECT_TRUE(read_bin_file("c.bin", file.data(), file.size(), &back, &error)) << error.message;

  const Bytes broken = bin_with_comments(2, false);
  EXPECT_EQ(find_sauce(broken.data(), broken.size(), &record, &content, &why), SauceFound::BROKEN);
  EXPECT_FALSE(read_bin_file("c.bin", broken.data(), broken.size(), &back, &error));
  EXPECT_STREQ(
      error.message,
      "c.bin: its SAUCE record tells of comment lines, but the comment block is not there");
}

// ------------------------------------------------------------ the formats

TEST(ArtFormats, RandomScreensComeBackExactlyFromEveryFormat) {
  for (const ArtFormat& format : ART_FORMATS)
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      ArtImage image = credited("R");
      random_screen(seed, image.cells);
      const Bytes file = format.write(image);
      ArtImage back{};
      ArtReport error{};
      ASSERT_TRUE(format.read("r", file.data(), file.size(), &back, &error))
          << format.extension << " seed " << seed << ": " << error.message;
      expect_same_cells(image, back,
                        std::string(format.extension) + " seed " + std::to_string(seed));
      if (HasFailure()) return;
    }
}

TEST(ArtFormats, BinWithoutSauceAndWithItsEndOfFileByte) {
  ArtImage image{};
  random_screen(5, image.cells);
  Bytes plain(image.cells, image.cells + SCREEN_BYTES);
  for (const Bytes& file : {plain, [&] {
                              Bytes b = plain;
                              b.push_back(0x1A);
                              return b;
                            }()}) {
    ArtImage back{};
    ArtReport error{};
    ASSERT_TRUE(read_bin_file("p.bin", file.data(), file.size(), &back, &error)) << error.message;
    expect_same_cells(image, back, "bin of " + std::to_string(file.size()) + " bytes");
    EXPECT_STREQ(back.info.title, "");
  }
}

Bytes xbin_header(unsigned char flags, unsigned width = 80, unsigned height = 25) {
  // The length is given, so the mark is copied whole without relying on a terminating null.
  Bytes b = bytes(std::string(xbin::ID, xbin::ID_SIZE));
  // Width and height are two bytes each, low byte first: 80 becomes 80, 0.
  b.insert(b.end(), {static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                     static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
                     16, flags});
  return b;
}

TEST(ArtFormats, XBinUncompressedAndEveryKindOfRunAcrossRows) {
  ArtImage image{};
  random_screen(11, image.cells);
  Bytes raw = xbin_header(0);
  raw.insert(raw.end(), image.cells, image.cells + SCREEN_BYTES);
  ArtImage back{};
  ArtReport error{};
  ASSERT_TRUE(read_xbin_file("u.xb", raw.data(), raw.size(), &back, &error)) << error.message;
  expect_same_cells(image, back, "uncompressed");

  // By hand: 70 cells of one run each kind would split, then the four
  // kinds, the last reaching from row 0 into row 1, and both-runs of 64
  // cells to the end.
  Bytes packed = xbin_header(xbin::FLAG_COMPRESS);
  ArtImage want{};
  int cell = 0;
  auto put = [&](unsigned char ch, unsigned char attr) {
    want.cells[2 * cell] = ch;
    want.cells[2 * cell + 1] = attr;
    ++cell;
  };
  packed.insert(packed.end(), {xbin::RUN_NONE | 1, 'a', 0x07, 'b', 0x1F});
  put('a', 0x07), put('b', 0x1F);
  packed.insert(packed.end(), {xbin::RUN_CHAR | 2, 0xDB, 0x01, 0x02, 0x03});
  put(0xDB, 0x01), put(0xDB, 0x02), put(0xDB, 0x03);
  packed.insert(packed.end(), {xbin::RUN_ATTR | 2, 0x4E, 'x', 'y', 'z'});
  put('x', 0x4E), put('y', 0x4E), put('z', 0x4E);
  packed.insert(packed.end(), {xbin::RUN_BOTH | 63, 0xB0, 0x08});
  for (int k = 0; k < 64; ++k) put(0xB0, 0x08);
  packed.insert(packed.end(), {xbin::RUN_BOTH | 9, 0xDC, 0x0C});  // row 0's end into row 1
  for (int k = 0; k < 10; ++k) put(0xDC, 0x0C);
  while (cell < SCREEN_CELLS) {
    const int n = SCREEN_CELLS - cell < 64 ? SCREEN_CELLS - cell : 64;
    packed.insert(packed.end(), {static_cast<unsigned char>(xbin::RUN_BOTH | (n - 1)), ' ', 0x07});
    for (int k = 0; k < n; ++k) put(' ', 0x07);
  }
  ASSERT_TRUE(read_xbin_file("c.xb", packed.data(), packed.size(), &back, &error)) << error.message;
  expect_same_cells(want, back, "compressed");
}

// An ANSI file of wraps, line ends and cursor moves, read as ANSI.SYS
// shows it.
TEST(ArtFormats, AnsiIsReadAsAnsiSysShowsIt) {
  const std::string ansi =
      std::string(80, 'a') +
      "b\r\n"                                // a full row wraps; CR LF after row 1's "b"
      "\x1b[1;33mY\x1b[0m\r\n"               // row 2: bold yellow
      "\x1b[5;10Hc\x1b[2Ad\x1b[3Be\x1b[4Cf"  // moves: to row 5 column 10, up, down, right
      "\x1b[2Dg"                             // back left of the f
      "\x1b[s\x1b[20;1H\x1b[44;37mh\x1b[u"
      "i"  // save, away in grey on blue, back
      "\t"
      "j"                // tab to the stop at column 25
      "\x1b[7mR\x1b[0m"  // reverse: blue on grey
      "\x1b[10;79Hkl"
      "m"  // wraps to row 11
      "\x1b[25;80H"
      "z"  // the last cell: no scroll
      "\x1a"
      "never shown";
  ArtImage want{};
  clear_cells(want.cells);
  auto put = [&](int row, int col, unsigned char ch, unsigned char attr) {
    want.cells[2 * (row * SCREEN_COLS + col)] = ch;
    want.cells[2 * (row * SCREEN_COLS + col) + 1] = attr;
  };
  for (int col = 0; col < 80; ++col) put(0, col, 'a', 0x07);
  put(1, 0, 'b', 0x07);
  put(2, 0, 'Y', 0x0E);
  put(4, 9, 'c', 0x07);
  put(2, 10, 'd', 0x07);
  put(5, 11, 'e', 0x07);
  put(5, 15, 'g', 0x07);
  put(19, 0, 'h', 0x17);
  put(5, 16, 'i', 0x17);  // over the f, where the cursor was saved
  put(5, 24, 'j', 0x17);
  put(5, 25, 'R', 0x71);
  put(9, 78, 'k', 0x07);
  put(9, 79, 'l', 0x07);
  put(10, 0, 'm', 0x07);
  put(24, 79, 'z', 0x07);
  const Bytes file = bytes(ansi);
  ArtImage back{};
  ArtReport error{};
  ASSERT_TRUE(read_ansi_file("w.ans", file.data(), file.size(), &back, &error)) << error.message;
  expect_same_cells(want, back, "ansi");
}

// ------------------------------------------------------------- refusals

struct Refusal {
  const char* what;
  // Only a name, no file is opened: its extension picks the reader, and the message starts with
  // it.
  const char* file;
  Bytes data;
  // Compared as a whole, so rewording a reader's message means changing it here too.
  const char* message;
};

Bytes with_sauce(Bytes content, unsigned char data_type, unsigned char file_type, unsigned tinfo1,
                 unsigned tinfo2, unsigned char flags, const char* font) {
  // Zeroed, so the record has no credits and no comment lines, and a refusal comes from the fields
  // set below.
  SauceRecord r{};
  r.data_type = data_type;
  r.file_type = file_type;
  r.tinfo[0] = tinfo1;
  r.tinfo[1] = tinfo2;
  r.flags = flags;
  std::snprintf(r.font, sizeof r.font, "%s", font);
  append_sauce(content, r);
  return content;
}

// Two bytes a cell, so a count of 1999 gives the 3998 bytes that the truncation message names.
Bytes cells(int count, unsigned char attr = 0x07) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.insert(b.end(), {'x', attr});
  return b;
}

// Always adds one page of plain cells, whatever the header says. The refusals for size, palette
// and font must therefore come from the header, before the cells are counted.
Bytes xbin_of(Bytes header) {
  Bytes c = cells(SCREEN_CELLS);
  header.insert(header.end(), c.begin(), c.end());
  return header;
}

std::vector<Refusal> refusals() {
  return {
      {"bin cut short", "a.bin", cells(1999),
       "a.bin: is cut short: 3998 bytes of cells end inside row 25 (a row of 80 is 160 bytes)"},
      {"bin of 50 rows", "a.bin", cells(4000), "a.bin: is 80 x 50: a page is 80 x 25 at most"},
      {"bin of 26 rows, with SAUCE", "a.bin",
       with_sauce(cells(26 * 80), sauce::DATA_BINARY_TEXT, 40, 0, 0, 0, ""),
       "a.bin: is 80 x 26: a page is 80 x 25 at most"},
      {"bin of nothing", "a.bin", with_sauce({}, sauce::DATA_BINARY_TEXT, 40, 0, 0, 0, ""),
       "a.bin: holds no cells"},
      {"bin 160 wide", "a.bin", with_sauce(cells(2000), sauce::DATA_BINARY_TEXT, 80, 0, 0, 0, ""),
       "a.bin: is 160 columns wide: a page is 80"},
      {"bin in iCE colours with a bright paper", "a.bin",
       [] {
         Bytes b = cells(2000);
         b[2 * 1999 + 1] = 0xF0;
         return with_sauce(b, sauce::DATA_BINARY_TEXT, 40, 0, 0, sauce::FLAG_ICE_COLOURS, "");
       }(),
       "a.bin: row 24 column 79 needs a bright paper (iCE colours): a page has only the eight "
       "dark ones"},
      {"bin in another font", "a.bin",
       with_sauce(cells(2000), sauce::DATA_BINARY_TEXT, 40, 0, 0, 0, "Amiga Topaz 2"),
       "a.bin: is drawn in the font \"Amiga Topaz 2\": a page shows the PC's own (IBM VGA)"},
      {"bin that blinks", "a.bin",
       [] {
         Bytes b = cells(2000);
         b[2 * 85 + 1] = 0x8E;
         return b;
       }(),
       "a.bin: row 1 column 5 blinks: the pages never blink"},
      {"bin said to be ANSI", "a.bin",
       with_sauce(cells(2000), sauce::DATA_CHARACTER, 1, 80, 25, 0, ""),
       "a.bin: its SAUCE record says data type 1, not binary text (5)"},
      {"xb of another size", "a.xb", xbin_of(xbin_header(0, 80, 50)),
       "a.xb: is 80 x 50: a page is 80 x 25 at most"},
      {"xb 79 wide", "a.xb", xbin_of(xbin_header(0, 79, 25)),
       "a.xb: is 79 x 25: a page is 80 x 25 at most"},
      {"xb of no rows", "a.xb", xbin_of(xbin_header(0, 80, 0)),
       "a.xb: is 80 x 0: a page is 80 x 25 at most"},
      {"xb with a palette", "a.xb", xbin_of(xbin_header(xbin::FLAG_PALETTE)),
       "a.xb: carries a palette of its own: a page shows the PC's sixteen colours"},
      {"xb with a font", "a.xb", xbin_of(xbin_header(xbin::FLAG_FONT)),
       "a.xb: carries a font of its own: a page shows the PC's own"},
      {"xb in iCE colours with a bright paper", "a.xb",
       [] {
         Bytes b = xbin_of(xbin_header(xbin::FLAG_NON_BLINK));
         b[xbin::HEADER_SIZE + 2 * 81 + 1] = 0x9F;
         return b;
       }(),
       "a.xb: row 1 column 1 needs a bright paper (iCE colours): a page has only the eight dark "
       "ones"},
      {"xb cut short", "a.xb",
       [] {
         Bytes b = xbin_of(xbin_header(0));
         b.resize(b.size() - 2);
         return b;
       }(),
       "a.xb: is truncated: 3998 bytes of cells, 80 x 25 has 4000"},
      {"xb compressed, cut short", "a.xb",
       [] {
         Bytes b = xbin_header(xbin::FLAG_COMPRESS);
         b.insert(b.end(), {xbin::RUN_BOTH | 63, ' ', 7});
         return b;
       }(),
       "a.xb: is truncated: its compressed cells end before the 2000th"},
      {"xb header cut short", "a.xb", bytes("XBIN\x1a\x50"),
       "a.xb: is truncated: its header is cut short"},
      {"not an xb", "a.xb", cells(2000), "a.xb: is not an XBin file (it does not start with XBIN)"},
      {"ans taller than a page", "a.ans", bytes(std::string(25, '\n') + "x"),
       "a.ans: paints below row 25 (byte 25): a page is 80 x 25"},
      {"ans past the last cell", "a.ans", bytes(std::string(2000, 'x') + "y"),
       "a.ans: paints below row 25 (byte 2000): a page is 80 x 25"},
      {"ans that blinks", "a.ans", bytes("\x1b[5;31mx"),
       "a.ans: row 0 column 0 blinks: the pages never blink"},
      {"ans 132 wide", "a.ans", with_sauce(bytes("x"), sauce::DATA_CHARACTER, 1, 132, 25, 0, ""),
       "a.ans: is 132 columns wide: a page is 80"},
      {"ans 50 tall", "a.ans", with_sauce(bytes("x"), sauce::DATA_CHARACTER, 1, 80, 50, 0, ""),
       "a.ans: is 50 rows tall: a page is 25 at most"},
      {"ans in iCE colours with a bright paper", "a.ans",
       with_sauce(bytes("\x1b[5;31mx"), sauce::DATA_CHARACTER, 1, 80, 25, sauce::FLAG_ICE_COLOURS,
                  ""),
       "a.ans: row 0 column 0 needs a bright paper (iCE colours): a page has only the eight dark "
       "ones"},
      {"ans of no type, taller than a page", "a.ans",
       with_sauce(bytes(std::string(25, '\n') + "x"), sauce::DATA_NONE, 0, 0, 0, 0, ""),
       "a.ans: paints below row 25 (byte 25): a page is 80 x 25"},
      {"a font name with control codes", "a.bin",
       with_sauce(cells(2000), sauce::DATA_BINARY_TEXT, 40, 0, 0, 0, "VGA\x1b[2J\a"),
       "a.bin: is drawn in the font \"VGA?[2J?\": a page shows the PC's own (IBM VGA)"},
      {"ans in another font", "a.ans",
       with_sauce(bytes("x"), sauce::DATA_CHARACTER, 1, 80, 25, 0, "IBM VGA50"),
       "a.ans: is drawn in the font \"IBM VGA50\": a page shows the PC's own (IBM VGA)"},
  };
}

TEST(ArtFormats, EachFileNoPageCanBeMadeOfIsRefusedWithItsReason) {
  for (const Refusal& r : refusals()) {
    const ArtFormat* format = art_format_of(r.file);
    ASSERT_NE(format, nullptr) << r.what;
    static ArtImage image;
    ArtReport error{};
    EXPECT_FALSE(format->read(r.file, r.data.data(), r.data.size(), &image, &error)) << r.what;
    EXPECT_STREQ(error.message, r.message) << r.what;
  }
}

// Files as the scene's editors write them, which a page is made of, with
// what the artist is told of what the page leaves out. The SAUCE flags of
// the iCE case are a real file's (ansilove's example bs-ansilove.ans:
// iCE colours, 8-pixel letters, square pixels), as is the record of no
// type (data type 0, file type 0, no sizes) that BBS art packs carry.
struct Taken {
  const char* what;
  const char* file;
  Bytes data;
  ArtImage want;  // its cells; its title where the case is about credits
  std::vector<std::string> warnings;
};

constexpr unsigned char REAL_ICE_FLAGS = 0x13;

// A picture of `rows` rows, each row's cells in one colour, the rows below
// cleared.
ArtImage rows_of(int rows) {
  ArtImage image{};
  clear_cells(image.cells);
  for (int i = 0; i < rows * SCREEN_COLS; ++i) {
    image.cells[2 * i] = static_cast<unsigned char>('a' + i / SCREEN_COLS);
    image.cells[2 * i + 1] = static_cast<unsigned char>(1 + i / SCREEN_COLS % 15);
  }
  return image;
}

Bytes bin_cells(const ArtImage& image, int rows) {
  return Bytes(image.cells, image.cells + 2 * SCREEN_COLS * rows);
}

ArtImage with_text(const char* text, unsigned char attr) {
  ArtImage image{};
  clear_cells(image.cells);
  for (int i = 0; text[i]; ++i) {
    image.cells[2 * i] = static_cast<unsigned char>(text[i]);
    image.cells[2 * i + 1] = attr;
  }
  return image;
}

Bytes ans_with_credits(const char* version, const char* title, const char* date) {
  Bytes b = with_sauce(bytes("x"), sauce::DATA_CHARACTER, 1, 80, 25, 0, "IBM VGA");
  unsigned char* r = b.data() + b.size() - sauce::RECORD_SIZE;
  std::memcpy(r + sauce::ID_SIZE, version, sauce::VERSION_SIZE);
  std::memcpy(r + sauce::TITLE, title, std::strlen(title));
  std::memcpy(r + sauce::DATE, date, sauce::DATE_SIZE);
  return b;
}

std::vector<Taken> takings() {
  const ArtImage rows24 = rows_of(24);
  const ArtImage rows3 = rows_of(3);
  Bytes xb24 = xbin_header(0, 80, 24);
  const Bytes c24 = bin_cells(rows24, 24);
  xb24.insert(xb24.end(), c24.begin(), c24.end());
  ArtImage titled = with_text("x", 0x07);
  std::snprintf(titled.info.title, sizeof titled.info.title, "Dusk?");
  return {
      {"80 x 24 bin with SAUCE",
       "a.bin",
       with_sauce(c24, sauce::DATA_BINARY_TEXT, 40, 0, 0, 0, "IBM VGA"),
       rows24,
       {}},
      {"80 x 3 bin, no SAUCE, its end-of-file byte",
       "a.bin",
       [&] {
         Bytes b = bin_cells(rows3, 3);
         b.push_back(sauce::END_OF_FILE);
         return b;
       }(),
       rows3,
       {}},
      {"80 x 24 xb", "a.xb", with_sauce(xb24, sauce::DATA_XBIN, 0, 0, 0, 0, ""), rows24, {}},
      {"80 x 24 ans",
       "a.ans",
       [&] {
         Bytes b = write_ansi_file(rows24);
         return b;
       }(),
       rows24,
       {}},
      {"iCE-flagged ans with no bright paper",
       "a.ans",
       with_sauce(bytes("\x1b[1;33;44mok"), sauce::DATA_CHARACTER, 1, 80, 23, REAL_ICE_FLAGS,
                  "IBM VGA"),
       with_text("ok", 0x1E),
       {"a.ans: says iCE colours, but no cell needs a bright paper: taken as it is"}},
      {"iCE-flagged xb with no bright paper",
       "a.xb",
       xbin_of(xbin_header(xbin::FLAG_NON_BLINK)),
       [] {
         ArtImage image{};
         for (int i = 0; i < SCREEN_CELLS; ++i)
           image.cells[2 * i] = 'x', image.cells[2 * i + 1] = 7;
         return image;
       }(),
       {"a.xb: says iCE colours, but no cell needs a bright paper: taken as it is"}},
      {"ans of no type",
       "a.ans",
       with_sauce(bytes("\x1b[32mhi"), sauce::DATA_NONE, 0, 0, 0, 0, ""),
       with_text("hi", 0x02),
       {}},
      {"bin of no type",
       "a.bin",
       with_sauce(bin_cells(rows3, 3), sauce::DATA_NONE, 0, 0, 0, 0, ""),
       rows3,
       {}},
      {"unknown SAUCE version, 30 February, a BEL in the title",
       "a.ans",
       ans_with_credits("01", "Dusk\a", "20270230"),
       titled,
       {"a.ans: its SAUCE record is version \"01\", read as version 00",
        "a.ans: its SAUCE title holds control code 0x07 (character 5), taken as '?'",
        "a.ans: its SAUCE date \"20270230\" is no day of the calendar: left out"}},
      // Bold stays on: the numbers of a 24-bit colour are not SGR codes.
      {"24-bit and 256 colours",
       "a.ans",
       bytes("x\r\n\x1b[1;38;2;0;0;0mab\x1b[48;5;0mc\x1b[38:2::255:0:0md"),
       [] {
         ArtImage image = with_text("x", 0x07);
         for (int i = 0; i < 4; ++i) {
           image.cells[2 * (SCREEN_COLS + i)] = static_cast<unsigned char>("abcd"[i]);
           image.cells[2 * (SCREEN_COLS + i) + 1] = 0x0F;
         }
         return image;
       }(),
       {"a.ans:2:1: a colour of 256 or a 24-bit colour (ESC[38;... or ESC[48;...): a page shows "
        "the PC's sixteen, so it is left out (the first of 3)"}},
      {"ANSI music",
       "a.ans",
       bytes("\x1b[31mab\x1b[MFT120O3L8CDEFG\x0e"
             "c"),
       with_text("abc", 0x04),
       {"a.ans:1:8: ANSI music (ESC[M ... or ESC[N ...): a page plays none, so it is left out"}},
  };
}

TEST(ArtFormats, FilesTheScenesEditorsWriteAreTakenWithWarnings) {
  for (const Taken& t : takings()) {
    const ArtFormat* format = art_format_of(t.file);
    ASSERT_NE(format, nullptr) << t.what;
    static ArtImage image;
    ArtReport report{};
    ASSERT_TRUE(format->read(t.file, t.data.data(), t.data.size(), &image, &report))
        << t.what << ": " << report.message;
    expect_same_cells(t.want, image, t.what);
    EXPECT_STREQ(image.info.title, t.want.info.title) << t.what;
    std::vector<std::string> warnings(report.warnings, report.warnings + report.warning_count);
    EXPECT_EQ(warnings, t.warnings) << t.what;
  }
}

TEST(Sauce, ADateMustBeADayOfTheCalendar) {
  const struct {
    const char* date;
    bool valid;
  } dates[] = {{"20270814", true},  {"20270230", false}, {"20270229", false}, {"20280229", true},
               {"19000229", false}, {"20000229", true},  {"20270431", false}, {"20271231", true},
               {"20271301", false}, {"20270100", false}, {"2027081", false},  {"2027O814", false}};
  for (const auto& d : dates) EXPECT_EQ(sauce_date_valid(d.date), d.valid) << d.date;
}

}  // namespace
