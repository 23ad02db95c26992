/*
 * Feeds drop file texts, built in memory or recorded from boards, to the parser and compares
 * either the decoded fields or the exact one-line refusal. Most inputs start from a valid list of
 * lines, have a line or more replaced or cut off, and are then joined with a chosen line end. The
 * outcome is copied into a plain struct so that accepted and refused inputs are judged in the same
 * way. The last test goes through real files in a temporary directory, covering what can fail
 * before any line is parsed.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "tests/support/board_drop_files.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A telnet caller on socket 7, alias "Joe Blow", 45 minutes, ANSI, node 3.
const Lines DOOR32 = {"2",  "7", "115200", "Sunrise BBS 1.0", "42", "Joseph Blow", "Joe Blow", "50",
                      "45", "1", "3"};

// DOOR.SYS: node 5, 30 minutes, GR, user name "JOHN DOE", alias "Johnny".
Lines door_sys(int count) {
  Lines l(static_cast<std::size_t>(count), "");
  l[0] = "COM0:";
  l[1] = "57600";
  l[2] = "8";
  l[3] = "5";
  l[9] = "JOHN DOE";
  l[10] = "Springfield";
  l[17] = "1800";
  l[18] = "30";
  l[19] = "GR";
  l[20] = "25";
  if (count >= 36) l[35] = "Johnny";
  return l;
}

// The line end also follows the last line, so a text without a final one has to be cut afterwards.
std::string join(const Lines& lines, const std::string& eol) {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

// Takes the line number as the error messages print it, from 1 up to the number of lines. The list
// is passed by value, so DOOR32 stays intact and calls can be nested to change several lines.
Lines with(Lines l, std::size_t line, const std::string& value) {
  l[line - 1] = value;
  return l;
}

// n must not exceed the number of lines in l.
Lines first(const Lines& l, std::size_t n) {
  return Lines(l.begin(), l.begin() + static_cast<long>(n));
}

// Either the fields or the error are meaningful, depending on ok; after a refusal the fields stay
// zero or empty.
struct Outcome {
  bool ok;
  DropFileKind kind;
  int comm_type;
  long handle;
  std::string alias;
  long minutes;
  long node;
  std::string error;
};

// The name "DROP" stands in for a path and comes back in the expected messages. Fields are copied
// out of d only on success, and the alias becomes a string of its own, since d ends with this
// call.
Outcome parse(const std::string& text) {
  DropFile d{};
  char error[DROP_ERROR_MAX] = "";
  Outcome o{};
  o.ok = parse_drop_file(text.data(), text.size(), "DROP", &d, error);
  o.error = error;
  if (o.ok) o = {true, d.kind, d.comm_type, d.handle, d.alias, d.minutes_left, d.node, ""};
  return o;
}

struct Good {
  const char* what;
  std::string text;
  DropFields want;
};

// A failed ASSERT leaves only this helper, so the fields of a refused text are not compared and
// the caller's loop goes on to its next case.
void expect_fields(const Outcome& o, const DropFields& want) {
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.kind, want.kind);
  EXPECT_EQ(o.comm_type, want.comm_type);
  EXPECT_EQ(o.handle, want.handle);
  EXPECT_EQ(o.alias, want.alias);
  EXPECT_EQ(o.minutes, want.minutes);
  EXPECT_EQ(o.node, want.node);
}

TEST(DropFile, ReadsTheFieldsOfEveryKind) {
  const Good cases[] = {
      {"DOOR32, CR LF", join(DOOR32, "\r\n"), {DROP_DOOR32, COMM_TELNET, 7, "Joe Blow", 45, 3}},
      {"DOOR32, LF", join(DOOR32, "\n"), {DROP_DOOR32, COMM_TELNET, 7, "Joe Blow", 45, 3}},
      {"DOOR32, no end on the last line",
       join(DOOR32, "\r\n").substr(0, join(DOOR32, "\r\n").size() - 2),
       {DROP_DOOR32, COMM_TELNET, 7, "Joe Blow", 45, 3}},
      {"DOOR32, local, blanks around values",
       join(with(with(with(DOOR32, 1, "0"), 7, "  Ann  "), 9, " 5 "), "\r\n"),
       {DROP_DOOR32, COMM_LOCAL, 7, "Ann", 5, 3}},
      {"DOOR32, upper bounds",
       join(with(with(with(DOOR32, 2, "2147483647"), 9, "1000000"), 11, "65535"), "\n"),
       {DROP_DOOR32, COMM_TELNET, 2147483647, "Joe Blow", 1000000, 65535}},
      {"DOOR32, lower bounds, empty alias",
       join(with(with(with(DOOR32, 7, ""), 9, "0"), 11, "0"), "\n"),
       {DROP_DOOR32, COMM_TELNET, 7, "", 0, 0}},
      {"DOOR32, RIP and code page 437 alias",
       join(with(with(DOOR32, 10, "3"), 7, "Jos\x82"), "\n"),
       {DROP_DOOR32, COMM_TELNET, 7, "Jos\x82", 45, 3}},
      {"DOOR32, trailing lines ignored",
       join(DOOR32, "\n") + "extra\n",
       {DROP_DOOR32, COMM_TELNET, 7, "Joe Blow", 45, 3}},
      {"DOOR.SYS, 52 lines, CR LF",
       join(door_sys(52), "\r\n"),
       {DROP_DOOR_SYS, COMM_LOCAL, -1, "Johnny", 30, 5}},
      {"DOOR.SYS, 52 lines, LF, lower-case gr",
       join(with(door_sys(52), 20, "gr"), "\n"),
       {DROP_DOOR_SYS, COMM_LOCAL, -1, "Johnny", 30, 5}},
      {"DOOR.SYS, 31 lines: the user name",
       join(door_sys(31), "\r\n"),
       {DROP_DOOR_SYS_OLD, COMM_LOCAL, -1, "JOHN DOE", 30, 5}},
      {"DOOR32, a handle that is no socket of ours",
       join(with(DOOR32, 2, "-1"), "\r\n"),
       {DROP_DOOR32, COMM_TELNET, -1, "Joe Blow", 45, 3}},
      {"DOOR32, lowest handle",
       join(with(DOOR32, 2, "-2147483647"), "\n"),
       {DROP_DOOR32, COMM_TELNET, -2147483647, "Joe Blow", 45, 3}},
      {"DOOR.SYS, COM1: and RIP",
       join(with(with(door_sys(52), 1, "COM1:"), 20, "RIP"), "\n"),
       {DROP_DOOR_SYS, COMM_LOCAL, -1, "Johnny", 30, 5}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.what);
    expect_fields(parse(c.text), c.want);
  }
}

// What real boards wrote, byte for byte.
TEST(DropFile, ReadsWhatEachBoardWrites) {
  for (const BoardDropFile& b : BOARD_DROP_FILES) {
    SCOPED_TRACE(b.board);
    // Recorded files go through the same comparison as the built ones.
    expect_fields(parse(b.bytes), b.fields);
  }
}

// Whole messages are compared, so each case also pins which check answers. Emulation 0 is within 0
// to 4 and is refused for lacking ANSI, while 5 fails the range check; likewise NG is a known mode
// that is refused, but "ANSI" is an unknown one.
TEST(DropFile, RefusesABrokenFileWithOneLine) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "ballot: DROP is neither a DOOR32.SYS nor a DOOR.SYS drop file (line 1 is \"\")"},
      {"hello\nworld\n",
       "ballot: DROP is neither a DOOR32.SYS nor a DOOR.SYS drop file (line 1 is \"hello\")"},
      {join(first(DOOR32, 10), "\r\n"), "ballot: DROP: a DOOR32.SYS has 11 lines, this one 10"},
      {join(first(door_sys(52), 30), "\n"),
       "ballot: DROP: a DOOR.SYS has 52 lines (31 in the older form), this one 30"},
      {join(with(DOOR32, 1, "3"), "\n"),
       "ballot: DROP: line 1 (comm type) must be a whole number from 0 to 2, not \"3\""},
      {join(with(DOOR32, 2, "socket"), "\n"),
       "ballot: DROP: line 2 (comm handle) must be a whole number from -2147483647 to "
       "2147483647, not \"socket\""},
      {join(with(DOOR32, 2, "--1"), "\n"),
       "ballot: DROP: line 2 (comm handle) must be a whole number from -2147483647 to "
       "2147483647, not \"--1\""},
      {join(with(DOOR32, 2, "-"), "\n"),
       "ballot: DROP: line 2 (comm handle) must be a whole number from -2147483647 to "
       "2147483647, not \"-\""},
      {join(with(DOOR32, 9, "-5"), "\n"),
       "ballot: DROP: line 9 (minutes left) must be a whole number from 0 to 1000000, not "
       "\"-5\""},
      {join(with(DOOR32, 9, "lots"), "\n"),
       "ballot: DROP: line 9 (minutes left) must be a whole number from 0 to 1000000, not "
       "\"lots\""},
      {join(with(DOOR32, 9, "1000001"), "\n"),
       "ballot: DROP: line 9 (minutes left) must be a whole number from 0 to 1000000, not "
       "\"1000001\""},
      {join(with(DOOR32, 9, ""), "\n"),
       "ballot: DROP: line 9 (minutes left) must be a whole number from 0 to 1000000, not \"\""},
      {join(with(DOOR32, 10, "0"), "\n"),
       "ballot: the caller's terminal has no ANSI graphics (DROP line 10 is 0, ASCII); the ballot "
       "needs ANSI"},
      {join(with(DOOR32, 10, "5"), "\n"),
       "ballot: DROP: line 10 (emulation) must be a whole number from 0 to 4, not \"5\""},
      {join(with(DOOR32, 11, "65536"), "\n"),
       "ballot: DROP: line 11 (node) must be a whole number from 0 to 65535, not \"65536\""},
      {join(with(DOOR32, 7, "Joe\x1b[2J"), "\n"),
       "ballot: DROP: line 7 (alias) holds a control character"},
      {join(with(DOOR32, 4, std::string(256, 'x')), "\n"),
       "ballot: DROP: line 4 is longer than 255 bytes"},
      {join(with(door_sys(52), 19, "12.5"), "\r\n"),
       "ballot: DROP: line 19 (minutes left) must be a whole number from 0 to 1000000, not "
       "\"12.5\""},
      {join(with(door_sys(52), 20, "NG"), "\r\n"),
       "ballot: the caller's terminal has no ANSI graphics (DROP line 20 is NG); the ballot needs "
       "ANSI"},
      {join(with(door_sys(31), 20, "7E"), "\r\n"),
       "ballot: the caller's terminal has no ANSI graphics (DROP line 20 is 7E); the ballot needs "
       "ANSI"},
      {join(with(door_sys(52), 20, "ANSI"), "\n"),
       "ballot: DROP: line 20 (graphics mode) must be GR, RIP, NG or 7E, not \"ANSI\""},
      {join(with(door_sys(52), 4, "node5"), "\n"),
       "ballot: DROP: line 4 (node) must be a whole number from 0 to 65535, not \"node5\""},
      {join(with(door_sys(52), 36,
                 "\x07"
                 "bell"),
            "\n"),
       "ballot: DROP: line 36 (alias) holds a control character"},
  };
  for (const auto& c : cases) {
    // The expected message doubles as the label, as these cases have no name.
    SCOPED_TRACE(c.error);
    const Outcome o = parse(c.text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(DropFile, AMissingOrUnreadableFileIsOneLine) {
  // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir_template[] = "/tmp/ballot-drop-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  char error[DROP_ERROR_MAX] = "";
  DropFile d{};

  EXPECT_FALSE(read_drop_file((dir + "/none").c_str(), &d, error));
  EXPECT_EQ(std::string(error),
            "ballot: cannot open the drop file " + dir + "/none: No such file or directory");

  // The directory itself serves as a path that exists but is not a regular file.
  EXPECT_FALSE(read_drop_file(dir.c_str(), &d, error));
  EXPECT_EQ(std::string(error), "ballot: the drop file " + dir + " is not a regular file");

  const std::string big = dir + "/big";
  FILE* f = std::fopen(big.c_str(), "wb");
  // The first 11 lines are valid and extra lines are otherwise ignored, so only the size, 61 +
  // 20000 = 20061 bytes, can cause the refusal.
  const std::string text = join(DOOR32, "\n") + std::string(20000, '\n');
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  EXPECT_FALSE(read_drop_file(big.c_str(), &d, error));
  EXPECT_EQ(std::string(error), "ballot: the drop file " + big + " is longer than 16384 bytes");

  const std::string good = dir + "/door32.sys";
  f = std::fopen(good.c_str(), "wb");
  const std::string g = join(DOOR32, "\r\n");
  std::fwrite(g.data(), 1, g.size(), f);
  // Closing flushes the 72 bytes, which could otherwise still sit in the stream's buffer when the
  // file is read back.
  std::fclose(f);
  // d and error are reused after three refusals, so this also shows that a good file is accepted
  // after failed reads.
  EXPECT_TRUE(read_drop_file(good.c_str(), &d, error)) << error;
  EXPECT_STREQ(d.alias, "Joe Blow");
  // The checks above are EXPECTs, which don't end the test, so the directory is removed even when
  // one of them fails.
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
