// Every output format, read back by a parser that is not ours: CSV, TSV
// and JSON by Python's standard modules, the HTML by Python's parser with
// strict checks and by xmllint, the ANSI screen by ansilove and by
// libvterm cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tally/collect.h"
#include "tally/count.h"
#include "tally/names.h"
#include "tally/report.h"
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
              {cat("bots"), 0, std::string(31, 'w')},
              // A quote that is the field's only reason for quoting, a
              // backslash JSON must escape.
              {cat("lit"), 0, "\"Q\" Lee"},
              {cat("lit"), 1, "back\\slash"}});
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
  EXPECT_EQ(t.err, "ballot-tally: 1 of 4 files not counted; the text and JSON reports say why\n");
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
  ASSERT_NE(expected.find("lit\t1\t\"Q\" Lee\t"), std::string::npos);
  ASSERT_NE(expected.find("lit\t2\tback\\slash\t"), std::string::npos);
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

// Any name at all, line breaks and control characters too (no ballot
// can hold them, but a writer must not depend on that), comes back from
// the CSV and the JSON as it went in.
TEST(Outputs, CsvAndJsonCarryAnyNameBackToTheirReaders) {
  const std::string names[] = {
      "\"Q\" Lee",   "a \"b\" c", "x,y",       "two\nlines", "cr\r\nlf",    " edge ",
      "back\\slash", "\\",        "tab\there", "bell\x07",   "\x1b[31mred", "nul \x01 \x1f",
  };
  Collection files;
  Results results;
  const PointsTable points = default_points();
  std::string expected;
  long long score = 100;
  for (const std::string& name : names) {
    results.tables[cat("lit")].push_back({1, name, score, 1, {}});
    expected += "lit\t1\t" + name + "\t" + std::to_string(score--) + "\t1\n";
  }
  const Report report{files, results, points, -1};
  TempDir out;
  for (const auto& [format, text] : {std::pair<std::string, std::string>{"csv", report_csv(report)},
                                     {"json", report_json(report)}}) {
    out.write("names." + format, text);
    const ProgramRun r =
        run_program({"/usr/bin/env", "python3", READ_RESULTS, format, out.file("names." + format)});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.out, expected) << format;
  }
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

namespace {

// A results archive's importer of a party system's results.txt, as it
// reads that layout: the first ranked line sets the columns; a line
// indented past the rank column and short of the title's is a tied row
// taking the rank above; a line at or past the title's continues the last
// title. Rows are (rank, title, points).
std::vector<std::vector<std::string>> read_results_txt(const std::string& text) {
  const std::regex ranked(R"(^(\s*)(\S+)(\s+#\d+\s+)(\S+)( pts\s+)(\S.*))");
  const std::regex unranked(R"(^(\s*#\d+\s+)(\S+)( pts\s+)(\S.*))");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::size_t rank_indent = 0, title_indent = 0;
  bool found = false;
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_search(l, m, ranked)) continue;
    rank_indent = static_cast<std::size_t>(m.length(1));
    title_indent = rank_indent +
                   static_cast<std::size_t>(m.length(2) + m.length(3) + m.length(4) + m.length(5));
    found = true;
    break;
  }
  std::vector<std::vector<std::string>> rows;
  if (!found) return rows;
  std::string last_rank;
  for (const std::string& l : lines) {
    const std::size_t indent = l.find_first_not_of(" \t");
    if (indent == std::string::npos) continue;
    std::smatch m;
    if (indent >= title_indent) {
      if (!rows.empty()) rows.back()[1] += " " + l.substr(indent);
    } else if (indent > rank_indent) {
      if (!last_rank.empty() && std::regex_search(l, m, unranked))
        rows.push_back({last_rank, m.str(4), m.str(2)});
    } else if (std::regex_search(l, m, ranked)) {
      last_rank = m.str(2);
      if (!last_rank.empty() && last_rank.back() == '.') last_rank.pop_back();
      rows.push_back({last_rank, m.str(6), m.str(4)});
    }
  }
  for (auto& row : rows) row[1] = row[1].substr(0, row[1].find_last_not_of(" \t") + 1);
  return rows;
}

TEST(Outputs, TheWuhuTextReadsBackByTheArchivesImporterRowForRow) {
  TempDir dir;
  // Ties at the top and further down, twelve names to take the ranks
  // past nine, names with blanks and a hyphen.
  put_ballot(dir, "a.DAT",
             {{cat("vga"), 0, "Moth"}, {cat("vga"), 1, "Cobalt Jack"}, {cat("vga"), 2, "-=x=-"}});
  put_ballot(dir, "b.DAT",
             {{cat("vga"), 0, "Lumen"}, {cat("vga"), 1, "Cobalt Jack"}, {cat("vga"), 2, "Pyx"}});
  for (int i = 0; i < 10; ++i)
    put_ballot(dir, "w" + std::to_string(i) + ".DAT",
               {{cat("vga"), i % 5, "Writein " + std::to_string(i)}});
  const ProgramRun t = tally({"--format", "wuhu", "--category", "vga", dir.path});
  ASSERT_EQ(t.status, 0) << t.err;
  Collection files;
  collect_ballots({dir.path}, {}, &files);
  Results r;
  count_ballots(&files, default_points(), AliasTable{}, &r);
  std::vector<std::vector<std::string>> want;
  for (const ResultRow& row : r.tables[cat("vga")])
    want.push_back({std::to_string(row.rank), row.name, std::to_string(row.points)});
  ASSERT_EQ(want.size(), 15u);
  ASSERT_GE(r.tables[cat("vga")].back().rank, 10);
  EXPECT_EQ(read_results_txt(t.out), want) << t.out;
  // The tied rows leave their rank blank for the importer to carry down.
  EXPECT_NE(t.out.find("\n   2.  #2 "), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("\n       #3 "), std::string::npos) << t.out;
}

// The formula guard: a cell a spreadsheet would run starts with "'",
// quoting stays RFC 4180's; TSV and JSON keep every name exactly.
TEST(Outputs, CsvCellsThatWouldBeFormulasAreGuardedTheOtherFormatsKeepTheName) {
  TempDir dir, out;
  const std::vector<std::string> names = {"-=Lumen=-", "=HYPERLINK(1)", "+Pyx", "@home",
                                          "-x, y",     "Moth",          "a-b"};
  for (std::size_t i = 0; i < names.size(); ++i)
    put_ballot(dir, "v" + std::to_string(i) + ".DAT", {{cat("rip"), 0, names[i]}});
  const ProgramRun csv = tally({"--format", "csv", dir.path});
  ASSERT_EQ(csv.status, 0) << csv.err;
  for (const char* row : {"rip,1,'-=Lumen=-,5,1\r\n", "rip,1,'=HYPERLINK(1),5,1\r\n",
                          "rip,1,'+Pyx,5,1\r\n", "rip,1,'@home,5,1\r\n", "rip,1,\"'-x, y\",5,1\r\n",
                          "rip,1,Moth,5,1\r\n", "rip,1,a-b,5,1\r\n"})
    EXPECT_NE(csv.out.find(row), std::string::npos) << row << csv.out;
  out.write("out.csv", csv.out);
  const ProgramRun back =
      run_program({"/usr/bin/env", "python3", READ_RESULTS, "csv", out.file("out.csv")});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("rip\t1\t'-x, y\t5\t1\n"), std::string::npos) << back.out;
  for (const char* format : {"tsv", "json"}) {
    const ProgramRun t = tally({"--format", format, "--category", "rip", dir.path});
    for (const std::string& n : names) EXPECT_NE(t.out.find(n), std::string::npos) << format;
    EXPECT_EQ(t.out.find("'-"), std::string::npos) << format;
  }
}

TEST(Outputs, TheAnsiScreenShowsTheTopTenUnlessToldNamesCutWithAMark) {
  TempDir dir;
  for (int i = 0; i < 12; ++i)
    put_ballot(
        dir, "v" + std::to_string(i) + ".DAT",
        {{cat("lit"), 0,
          std::string(1, static_cast<char>('A' + i)) + (i == 0 ? std::string(40, 'n') : "")}});
  auto rows_of = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--format", "ans", "--category", "lit"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir.path);
    const ProgramRun t = tally(args);
    EXPECT_EQ(t.status, 0) << t.err;
    int rows = 0;
    for (std::size_t at = t.out.find("   1. "); at != std::string::npos;
         at = t.out.find("   1. ", at + 1))
      ++rows;
    return std::make_pair(rows, t.out);
  };
  const auto [ten, ten_out] = rows_of({});
  EXPECT_EQ(ten, 10);
  EXPECT_NE(ten_out.find("and 2 more"), std::string::npos);
  // The long name: its first 29 cells, then the mark in the 30th.
  EXPECT_NE(ten_out.find("A" + std::string(28, 'n') + "\xAF "), std::string::npos) << ten_out;
  EXPECT_EQ(rows_of({"--top", "0"}).first, 12);
  EXPECT_EQ(rows_of({"--top", "3"}).first, 3);
}

}  // namespace
