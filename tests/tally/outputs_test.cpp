// Every output format, read back by a parser that is not ours: CSV, TSV
// and JSON by Python's standard modules, the HTML by Python's parser with
// strict checks and by xmllint, the ANSI screen by ansilove and by
// libvterm cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tally/collect.h"
#include "tally/count.h"
#include "tally/names.h"
#include "tests/support/run_program.h"
#include "tests/support/vterm_screen.h"
#include "tests/tally/tally_fixture.h"

namespace {

const std::string READ_RESULTS = std::string(TALLY_TEST_DIR) + "/read_results.py";

// Names that need quoting, escaping or converting in one format or other.
void cast_tricky_poll(const TempDir& dir) {
  put_ballot(dir, "a.DAT",
             {{cat("vga"), 0, "Say \"hi\", <b>&amp;"},
              {cat("vga"), 1, "Caf\x82 \xDB\xB2\xB1"},
              {cat("ansi"), 0, "Moth"},
              {cat("ansi"), 9, "'single' quote"},
              {cat("bots"), 0, std::string(31, 'w')}});
  put_ballot(dir, "b.DAT",
             {{cat("vga"), 0, "Caf\x82 \xDB\xB2\xB1"},
              {cat("vga"), 1, "Say \"hi\", <b>&amp;"},
              {cat("ansi"), 0, "Lumen"},
              {cat("ansi"), 4, "x,y"}});
  put_ballot(dir, "c.DAT", {{cat("vga"), 0, "Pyx"}, {cat("ansi"), 0, "Moth"}});
  dir.write("broken.DAT", "MIRQ");
}

// The results as read_results.py prints them, from our own count.
std::string expected_lines(const TempDir& dir, int only = -1) {
  Collection files;
  collect_ballots({dir.path}, {}, &files);
  Results r;
  count_ballots(&files, default_points(), AliasTable{}, &r);
  std::string lines;
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    if (only >= 0 && c != only) continue;
    for (const ResultRow& row : r.tables[c])
      lines += std::string(CATEGORIES[c].name) + "\t" + std::to_string(row.rank) + "\t" + row.name +
               "\t" + std::to_string(row.points) + "\t" + std::to_string(row.ballots) + "\n";
  }
  return lines;
}

ProgramRun tally(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TALLY_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

// Writes the tally's output to a file and reads it back with Python.
ProgramRun read_back(const TempDir& dir, const std::string& format,
                     const std::vector<std::string>& args, const std::string& category = "") {
  const ProgramRun t = tally(args);
  EXPECT_EQ(t.status, 1) << "one file is broken: " << t.err;
  EXPECT_EQ(t.err, "tally: 1 of 4 files not counted; the text and JSON reports say why\n");
  dir.write("out." + format, t.out);
  std::vector<std::string> argv = {"/usr/bin/env", "python3", READ_RESULTS, format,
                                   dir.file("out." + format)};
  if (!category.empty()) argv.push_back(category);
  return run_program(argv);
}

TEST(Outputs, CsvJsonAndHtmlReadBackAsTheCount) {
  TempDir dir, out;
  cast_tricky_poll(dir);
  const std::string expected = expected_lines(dir);
  ASSERT_NE(expected.find("Say \"hi\", <b>&amp;"), std::string::npos);
  ASSERT_NE(expected.find("Café █▓▒"), std::string::npos);
  for (const char* format : {"csv", "json", "html"}) {
    const ProgramRun r = read_back(out, format, {"--format", format, dir.path});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.out, expected) << format;
  }
}

TEST(Outputs, TsvIsOneCategoryWithAnEmptyAuthorColumnAndNoHeader) {
  TempDir dir, out;
  cast_tricky_poll(dir);
  const ProgramRun r = read_back(out, "tsv", {"--format=tsv", "--category=ansi", dir.path}, "ansi");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected_lines(dir, cat("ansi")));
  EXPECT_EQ(out.read("out.tsv").substr(0, 9), "1\tMoth\t\t2");
}

TEST(Outputs, JsonListsTheFilesNotCounted) {
  TempDir dir, out;
  cast_tricky_poll(dir);
  const ProgramRun r = read_back(out, "json-not-counted", {"--format", "json", dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "-\t" + dir.file("broken.DAT") + "\t4\ttoo short: 4 bytes, a ballot is 4054\t-\n");
}

TEST(Outputs, HtmlIsWellFormedForXmllintToo) {
  TempDir dir;
  cast_tricky_poll(dir);
  const ProgramRun t = tally({"--format", "html", dir.path});
  dir.write("page.html", t.out);
  for (std::vector<std::string> lint :
       {std::vector<std::string>{"/usr/bin/xmllint", "--noout", dir.file("page.html")},
        std::vector<std::string>{"/usr/bin/xmllint", "--html", "--noout", dir.file("page.html")}}) {
    const ProgramRun r = run_program(lint);
    EXPECT_EQ(r.status, 0) << lint[1] << ": " << r.err;
    EXPECT_EQ(r.err, "") << lint[1];
  }
}

// PNG's header: the image's width and height.
bool png_size(const std::string& png, unsigned* w, unsigned* h) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return false;
  auto be32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  *w = be32(16);
  *h = be32(20);
  return true;
}

int count_lines(const std::string& s) {
  int n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

TEST(Outputs, TheAnsiScreenRendersInAnsiloveAndShowsEveryRowAndBar) {
  TempDir dir, out;
  cast_tricky_poll(dir);
  const ProgramRun t = tally({"--format", "ans", dir.path});
  ASSERT_EQ(t.status, 1);
  const int lines = count_lines(t.out);
  out.write("results.ans", t.out);

  const ProgramRun a =
      run_program({"/usr/bin/ansilove", "-o", out.file("results.png"), out.file("results.ans")});
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  unsigned w = 0, h = 0;
  ASSERT_TRUE(png_size(out.read("results.png"), &w, &h));
  // 80 columns of 8 pixels; 16-pixel rows, one per line: nothing wrapped.
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 16u * static_cast<unsigned>(lines));

  VtScreen s;
  vt_open(&s, lines + 1, 80, false);
  vt_feed(&s, t.out);
  int row = 0, col = 0;
  ASSERT_TRUE(vt_find_text(&s, "R E S U L T S", &row, &col)) << vt_dump(&s);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(vt_cell(&s, 0, 0).bg.index, 4);  // blue
  // vga: the two tied at the top have full bars, the third half of one.
  ASSERT_TRUE(vt_find_text(&s, "vga top five, 3 ballots", &row, &col)) << vt_dump(&s);
  // Rank, name in 30 cells, points, bar: yellow and bold (bright, as
  // ANSI.SYS knew it) for the first places, plain yellow for the third.
  const struct {
    int rank;
    std::string name;
    int points, bar_cells;
    bool bold;
  } vga[] = {
      {1, "Café █▓▒", 9, 36, true},
      {1, "Say \"hi\", <b>&amp;", 9, 36, true},
      {3, "Pyx", 5, 20, false},
  };
  constexpr int BAR_AT = 6 + 30 + 1 + 6;
  for (int i = 0; i < 3; ++i) {
    const int r = row + 1 + i;
    char head[64];
    std::snprintf(head, sizeof head, "%4d. ", vga[i].rank);
    const std::string name = vga[i].name + std::string(30 - utf8_length(vga[i].name), ' ');
    char points[16];
    std::snprintf(points, sizeof points, " %5d ", vga[i].points);
    const std::string text = head + name + points;
    EXPECT_EQ(vt_row_text(&s, r).substr(0, text.size()), text) << vt_dump(&s);
    int cells = 0;
    while (BAR_AT + cells < 80 && vt_cell(&s, r, BAR_AT + cells).ch == 0xDB) ++cells;
    EXPECT_EQ(cells, vga[i].bar_cells) << vga[i].name;
    EXPECT_EQ(vt_cell(&s, r, BAR_AT).fg.index, 3) << vga[i].name;
    EXPECT_EQ(vt_cell(&s, r, BAR_AT).bold, vga[i].bold) << vga[i].name;
    EXPECT_EQ(vt_cell(&s, r, BAR_AT + cells).ch, U' ');
  }
  // Every line fits in 79 columns, so nothing ran on into the next row.
  for (int r = 0; r < lines; ++r) EXPECT_EQ(vt_cell(&s, r, 79).ch, U' ') << r;
  vt_close(&s);
}

}  // namespace
