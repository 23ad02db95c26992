/*
 * Checks how a handle becomes a DOS-style file name and how a ballot of ten records reaches the
 * disk. The tests set the global Name, script the keys, call n_to_fname or SaveVotes, then compare
 * the file bytes, the directory listing, save_outcome and the screen as it stood at each key wait.
 * Expected files are built independently from the same texts that fill the records, so layout
 * errors show as byte differences. The failure tests put obstacles in the way, from a directory at
 * the name to a full disk, and look for the earlier content afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ballot/n_to_fname.h"
#include "ballot/name.h"
#include "ballot/save_outcome.h"
#include "ballot/save_votes.h"
#include "ballot/stale_temporaries.h"
#include "ballot/vote_struct.h"
#include "console/conio.h"
#include "console/video.h"
#include "screen/screen_type.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"
#include "tests/support/test_tmpfs.h"

namespace {

namespace fs = std::filesystem;

// The text must be shorter than Name, since nothing checks its length. Zeroing the whole buffer
// first ends the new text and removes the tail of a longer name set before.
void set_name(const std::string& text) {
  std::memset(Name, 0, sizeof Name);
  std::memcpy(Name, text.data(), text.size());
}

std::string name() { return reinterpret_cast<const char*>(Name); }

// ---- The name rule ----

struct NameCase {
  std::string handle;
  std::string file_name;
};

// Each NameCase pairs a raw handle with the file name n_to_fname must leave in the same buffer.
class NameRule : public testing::TestWithParam<NameCase> {};

TEST_P(NameRule, HandleBecomesFileName) {
  set_name(GetParam().handle);
  n_to_fname(Name);
  EXPECT_EQ(name(), GetParam().file_name);
}

// The cut to eight characters and the replacement by underscores are separate steps to watch:
// "!#$%&'()-" has nine allowed characters, so its '-' is lost to the cut and not to the rule.
INSTANTIATE_TEST_SUITE_P(
    Handles, NameRule,
    testing::Values(NameCase{"joe", "joe.DAT"}, NameCase{"ab cd", "ab_cd.DAT"},
                    NameCase{"x.y", "x_y.DAT"}, NameCase{"abcde", "abcde.DAT"},
                    NameCase{"abcdefgh", "abcdefgh.DAT"}, NameCase{"abcdefghi", "abcdefgh.DAT"},
                    NameCase{"abcdefghX", "abcdefgh.DAT"}, NameCase{"", ".DAT"},
                    NameCase{"MiXeD", "MiXeD.DAT"}, NameCase{"\x80\xfa\xff", "___.DAT"},
                    NameCase{"a/b\\c:*?", "a_b_c___.DAT"}, NameCase{"<>|\"+,;=", "________.DAT"},
                    NameCase{"[]\x7f\t", "____.DAT"}, NameCase{"!#$%&'()-", "!#$%&'().DAT"},
                    NameCase{"@^_`{}~9", "@^_`{}~9.DAT"}));

// The allowed set, said another way: ASCII letters and digits and sixteen
// punctuation marks.
bool allowed_in_name(int byte) {
  // The range test keeps isalnum to ASCII whatever the locale. A zero byte must not be passed:
  // strchr would find the string's own terminator and call it allowed.
  return (byte < 0x80 && std::isalnum(byte)) || std::strchr("!#$%&'()-@^_`{}~", byte) != nullptr;
}

TEST(NameRuleBytes, EveryByteIsKeptOnlyIfAllowed) {
  // Starts at 1 because a zero byte would be an empty name. Byte 0x20, for example, must give
  // "_.DAT", while 'a' gives "a.DAT".
  for (int byte = 1; byte <= 255; ++byte) {
    set_name(std::string(1, static_cast<char>(byte)));
    n_to_fname(Name);
    const std::string expected =
        std::string(1, allowed_in_name(byte) ? static_cast<char>(byte) : '_') + ".DAT";
    ASSERT_EQ(name(), expected) << "byte " << byte;
  }
}

TEST(NameRuleBytes, ClearsTheScreenAndStaysInTheBuffer) {
  script_reset();
  // Something has to be on the screen first, or the clearing could not be told from doing nothing.
  cputs("left over");
  set_name("abcdefghi");
  n_to_fname(Name);
  EXPECT_EQ(row_text(screenaddr, 1), "");
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  // Compares the whole buffer, not just the text up to the first zero: the ninth letter must be
  // overwritten by the dot and the bytes after "abcdefgh.DAT" must be zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Name), sizeof Name),
            std::string("abcdefgh.DAT\0\0", sizeof Name));
}

// ---- The ballot file ----

constexpr int FILE_SIZE = 4054;
// A record is five fields of 81 bytes, with no padding between them. Ten records after the four
// magic bytes give 4 + 10 * 405 = 4054, the file size; the last field starts at 4 + 3645 + 324 =
// 3973.
constexpr int RECORD_SIZE = 405;
constexpr int FIELD_SIZE = 81;

using Ballot = VoteStruct[10];

// The record r, field f of a ballot as the file layout places it.
int field_offset(int r, int f) { return 4 + RECORD_SIZE * r + FIELD_SIZE * f; }

// Maps field numbers 0 to 4 to A to E, the order in which field_offset lays them out in the file.
unsigned char* field_of(Ballot& b, int r, int f) {
  unsigned char* fields[] = {b[r].A, b[r].B, b[r].C, b[r].D, b[r].E};
  return fields[f];
}

// Distinct texts in every field, with the longest text the form takes,
// an empty one and bytes from 0x80 up.
std::string text_of(int r, int f) {
  if (r == 0 && f == 0) return std::string(31, 'L');
  // The escape stands in a literal of its own and makes the 31st byte, so this last field of the
  // file is as long as the first one.
  if (r == 9 && f == 4) return std::string(30, '\xdb') + "\xff";
  if (r == 3 && f == 2) return "";
  return "rec" + std::to_string(r) + " place " + std::to_string(f + 1) + " \x80\xfa";
}

// The zeroing matters because callers pass an uninitialised ballot: the file holds whole fields,
// and the bytes behind each text are compared with zeros too.
void fill(Ballot& b) {
  std::memset(b, 0, sizeof(Ballot));
  for (int r = 0; r < 10; ++r) {
    for (int f = 0; f < 5; ++f) {
      const std::string t = text_of(r, f);
      std::memcpy(field_of(b, r, f), t.c_str(), t.size() + 1);
    }
  }
}

// Each replace puts in as many bytes as it takes out, so the length stays 4054. With filled false
// the loop never runs and only the magic and zeros remain.
std::string expected_file(bool filled) {
  std::string bytes(FILE_SIZE, '\0');
  bytes.replace(0, 4, "MIRQ");
  for (int r = 0; filled && r < 10; ++r) {
    for (int f = 0; f < 5; ++f)
      bytes.replace(field_offset(r, f), text_of(r, f).size(), text_of(r, f));
  }
  return bytes;
}

// A file that cannot be opened reads as an empty string, so a missing ballot shows up as a failed
// comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, flushed and closed at the end of the statement, so the bytes can be
// read back on the next line. An error while writing is not reported.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Hidden names are listed as well, so a temporary file left behind by a save makes the comparison
// fail.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A message row as runs of text in one colour each.
using Runs = std::vector<std::pair<std::string, int>>;

// Spreads each run's colour over its characters: D in 15, o in 7 and ne in 8 become "Done" with
// 15, 7, 8, 8. Colours are compared only as far as the text reaches.
void expect_row(const unsigned char* screen, int y, const Runs& runs) {
  std::string text;
  std::vector<int> attrs;
  for (const auto& [t, colour] : runs) {
    text += t;
    attrs.insert(attrs.end(), t.size(), colour);
  }
  EXPECT_EQ(row_text(screen, y), text) << "row " << y;
  EXPECT_EQ(cells_attrs(screen, 1, y, static_cast<int>(text.size())), attrs) << "row " << y;
}

const Runs PRESS_A_KEY = {{"P", 15}, {"r", 7}, {"ess a ", 8}, {"k", 7}, {"ey..", 15}};
const Runs RETRY_HINT = {
    {"R", 15}, {" t", 7}, {"ries again, any other ", 8}, {"k", 7}, {"ey goes on", 15}};

// The stem is the name without ".DAT"; the extension is split here because its A has a colour of
// its own. An empty stem gives "Writing to .DAT...".
Runs writing(const std::string& stem) {
  return {{"W", 15}, {"r", 6}, {"iting to " + stem + ".D", 8}, {"A", 6}, {"T...", 15}};
}
Runs could_not(const std::string& verb, const std::string& stem) {
  return {{"C", 15}, {"ou", 7}, {"ld not " + verb + " " + stem + ".D", 8}, {"A", 7}, {"T...", 15}};
}

// Gives each test a fresh temporary directory as its current one, since the ballot is saved under
// a relative name, and starts it with a reset script and Name set to "joe.DAT".
class BallotFile : public testing::Test {
 protected:
  void SetUp() override {
    script_reset();
    scr_mem_area = COLOR_SEGMENT;
    home_ = fs::current_path();
    char dir[] = "/tmp/ballot-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::current_path(dir_);
    set_name("joe.DAT");
  }
  // The order matters: a directory that is still a mount point cannot be removed, so the process
  // steps out, then detaches the mount, then deletes. The error code keeps a failed removal from
  // throwing.
  void TearDown() override {
    fs::current_path(home_);
    if (mounted_) umount2(mounted_->c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Saves with one key scripted for the key wait, which must be taken.
  void save(const Ballot& b) {
    // Any key other than R ends the wait after a failure too, so this helper serves both saves
    // that work and saves that fail.
    script_keys({'k'});
    SaveVotes(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
    EXPECT_EQ(script_keys_left(), 0) << "no key wait";
    EXPECT_EQ(script_present_log().size(), 1u) << "one key wait, no other";
  }

  // The failure that follows "Writing to", with the offer to try again,
  // seen at the key wait and still on the screen afterwards; the voter
  // went on without the ballot.
  void expect_write_failure_shown() {
    for (const unsigned char* screen :
         {script_presented_screen(), static_cast<const unsigned char*>(screenaddr)}) {
      expect_row(screen, 6, writing("joe"));
      expect_row(screen, 7, could_not("write", "joe"));
      expect_row(screen, 8, RETRY_HINT);
      expect_row(screen, 9, PRESS_A_KEY);
    }
    EXPECT_EQ(save_outcome.result, SaveResult::NOT_WRITTEN);
  }

  // The same for a file that could not be opened at all.
  void expect_open_failure_shown(const unsigned char* screen) {
    expect_row(screen, 6, could_not("open", "joe"));
    expect_row(screen, 7, RETRY_HINT);
    expect_row(screen, 8, PRESS_A_KEY);
    // With no "Writing to" line before it, this message ends one row higher than a write failure
    // does.
    EXPECT_EQ(row_text(screen, 9), "");
  }

  fs::path home_, dir_;
  // Set only once a mount has succeeded, which tells TearDown whether there is anything to detach.
  std::optional<fs::path> mounted_;
};

TEST_F(BallotFile, EmptyBallotIsMagicAndZeros) {
  // Fixed so that the mode checked below does not depend on the caller's environment: 0666 without
  // 022 is 0644.
  const mode_t mask = umask(022);
  Ballot b = {};
  save(b);
  umask(mask);

  EXPECT_EQ(save_outcome.result, SaveResult::SAVED);
  EXPECT_EQ(read_file("joe.DAT"), expected_file(false));
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
  struct stat st;
  ASSERT_EQ(stat("joe.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new ballot file is made as any new file is";

  // The screen has to be taken from the key wait, because the save clears it once the key is read.
  const unsigned char* seen = script_presented_screen();
  for (int y = 1; y <= 5; ++y) EXPECT_EQ(row_text(seen, y), "");
  expect_row(seen, 6, writing("joe"));
  expect_row(seen, 7, {{"D", 15}, {"o", 7}, {"ne", 8}});
  expect_row(seen, 8, PRESS_A_KEY);
  EXPECT_EQ(row_text(seen, 9), "");
  // After the key the screen is cleared, the colour left white.
  for (int y = 1; y <= SCREEN_ROWS; ++y) EXPECT_EQ(row_text(screenaddr, y), "");
  EXPECT_EQ(console.attr & 0x0F, 15);
}

TEST_F(BallotFile, RecordsGoToTheFileInArgumentOrderByteForByte) {
  Ballot b;
  // The texts differ from field to field, so two records or fields exchanged on the way to the
  // file cannot go unnoticed.
  fill(b);
  save(b);
  EXPECT_EQ(read_file("joe.DAT"), expected_file(true));
}

TEST_F(BallotFile, EmptyHandleNamesTheFileDotDat) {
  set_name(".DAT");
  Ballot b = {};
  save(b);
  EXPECT_EQ(read_file(".DAT"), expected_file(false));
  expect_row(script_presented_screen(), 6, writing(""));
}

TEST_F(BallotFile, LongestNameIsShownWhole) {
  set_name("abcdefgh.DAT");
  Ballot b = {};
  save(b);
  EXPECT_EQ(read_file("abcdefgh.DAT"), expected_file(false));
  expect_row(script_presented_screen(), 6, writing("abcdefgh"));
}

TEST_F(BallotFile, EarlierLongerFileIsReplacedWhole) {
  // Longer than a ballot on purpose: writing over it without truncating would leave 10000 - 4054 =
  // 5946 old bytes at the end.
  write_file("joe.DAT", std::string(10000, 'E'));
  Ballot b;
  fill(b);
  save(b);
  EXPECT_EQ(read_file("joe.DAT"), expected_file(true));
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
}

TEST_F(BallotFile, SymbolicLinkIsReplacedNotWrittenThrough) {
  fs::create_directory("elsewhere");
  write_file("elsewhere/target", "keep me");
  fs::create_symlink("elsewhere/target", "joe.DAT");
  Ballot b = {};
  save(b);
  // symlink_status looks at the name itself; a check that followed the link would describe the
  // target.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("joe.DAT")));
  EXPECT_EQ(read_file("joe.DAT"), expected_file(false));
  EXPECT_EQ(read_file("elsewhere/target"), "keep me");
}

TEST_F(BallotFile, SomethingOtherThanAFileAtTheNameIsNeverReplaced) {
  const struct {
    const char* what;
    int (*make)(const char*);
    const char* reason;
  } cases[] = {
      {"directory", [](const char* p) { return mkdir(p, 0755); }, "Is a directory"},
      {"FIFO", [](const char* p) { return mkfifo(p, 0666); }, "File exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round needs an empty log, because save() expects exactly one key wait in it.
    script_reset();
    set_name("joe.DAT");
    ASSERT_EQ(c.make("joe.DAT"), 0);
    Ballot b = {};
    save(b);
    expect_open_failure_shown(script_presented_screen());
    EXPECT_EQ(save_outcome.result, SaveResult::NOT_OPENED);
    EXPECT_STREQ(save_outcome.reason, c.reason);
    EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"}) << "no temporary file left";
    fs::remove("joe.DAT");
  }
}

TEST_F(BallotFile, RemovedDirectoryCannotBeOpened) {
  fs::create_directory("gone");
  fs::current_path("gone");
  // The process now stands in a directory that no longer exists, where no file can be created. The
  // path is absolute because "gone" cannot be reached by name from inside itself.
  ASSERT_EQ(rmdir((dir_ / "gone").c_str()), 0);
  Ballot b = {};
  save(b);
  for (const unsigned char* screen :
       {script_presented_screen(), static_cast<const unsigned char*>(screenaddr)}) {
    expect_open_failure_shown(screen);
  }
  EXPECT_EQ(console.attr & 0x0F, 15);
  EXPECT_EQ(entries(dir_), std::set<std::string>{});
}

// The save runs in a child as another user, the way a second voter in a
// shared directory would; the child's status says how it ended.
int save_as_other_user(const Ballot& b) {
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // Without root the child stays the same user.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    script_reset();
    set_name("joe.DAT");
    script_keys({'k'});
    SaveVotes(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
    // _exit ends the child without running the exit handlers or flushing the buffers it inherited
    // from the test program.
    _exit(static_cast<int>(save_outcome.result));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a directory open to all, the system would let the other user rename a new file over this one
// whatever its mode, so the refusal has to come from the save respecting the file's own
// permissions.
TEST_F(BallotFile, AnotherUsersReadOnlyBallotInASharedDirectoryIsKept) {
  // mkdtemp makes the directory 0700; left so, the other user would be stopped by the directory
  // and the file's mode would not be tested.
  ASSERT_EQ(chmod(".", 0777), 0) << "a directory anyone may write in";
  const std::string theirs = "their ballot";
  write_file("joe.DAT", theirs);
  // Root's file is another user's for the child; without root the file is
  // read-only to its own owner, which fopen refuses all the same.
  ASSERT_EQ(chmod("joe.DAT", getuid() == 0 ? 0644 : 0444), 0);
  Ballot b;
  fill(b);
  EXPECT_EQ(save_as_other_user(b), static_cast<int>(SaveResult::NOT_OPENED));
  EXPECT_EQ(read_file("joe.DAT"), theirs);
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
}

TEST_F(BallotFile, AReplacedBallotKeepsItsModeAndANewOneGetsTheUmasksMode) {
  // Saves an empty ballot under the umask; the mode the file then has.
  auto saved_mode = [&](mode_t mask) -> mode_t {
    script_reset();
    const mode_t old_mask = umask(mask);
    Ballot b = {};
    save(b);
    umask(old_mask);
    struct stat st;
    // Not an ASSERT, which returns without a value and so cannot be used in a lambda that returns
    // a mode.
    EXPECT_EQ(stat("joe.DAT", &st), 0);
    EXPECT_EQ(read_file("joe.DAT"), expected_file(false));
    return st.st_mode & 0777;
  };
  // The pairs include modes the umask alone would not give: 0600 under 022, where a new file gets
  // 0644, and 0644 under 077, where it gets 0600.
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
      SCOPED_TRACE(testing::Message() << std::oct << "umask " << mask << ", mode " << mode);
      write_file("joe.DAT", "earlier");
      ASSERT_EQ(chmod("joe.DAT", mode), 0);
      EXPECT_EQ(saved_mode(mask), mode);
    }
    // The earlier file has to go, or the next save would keep its mode instead of making a new
    // one.
    fs::remove("joe.DAT");
    EXPECT_EQ(saved_mode(mask), 0666 & ~mask) << "a new file, as fopen makes it";
    fs::remove("joe.DAT");
  }
}

TEST_F(BallotFile, AFailedSaveIsTriedAgainWithRUntilItWorks) {
  fs::create_directory("joe.DAT");
  int waits = 0;
  // The voter looks at the first failure, then at the second, and between
  // them the obstacle goes away.
  script_at_key_wait([&] {
    if (++waits == 2) fs::remove("joe.DAT");
  });
  // One key for each wait: R after the first failure, r after the second, so both cases of the
  // letter are covered, and k after "Done".
  script_keys({'R', 'r', 'k'});
  Ballot b;
  fill(b);
  SaveVotes(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
  EXPECT_EQ(script_keys_left(), 0);
  const auto& log = script_present_log();
  ASSERT_EQ(log.size(), 3u);
  // Both failures are expected on the same rows, so a second try must start from the same place on
  // the screen and not continue below the first.
  expect_open_failure_shown(log[0].cells.data());
  expect_open_failure_shown(log[1].cells.data());
  expect_row(log[2].cells.data(), 6, writing("joe"));
  expect_row(log[2].cells.data(), 7, {{"D", 15}, {"o", 7}, {"ne", 8}});
  EXPECT_EQ(save_outcome.result, SaveResult::SAVED);
  EXPECT_EQ(read_file("joe.DAT"), expected_file(true));
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
}

TEST_F(BallotFile, AnyKeyButRGivesTheSaveUp) {
  fs::create_directory("joe.DAT");
  script_keys({'x'});
  Ballot b = {};
  SaveVotes(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
  EXPECT_EQ(script_present_log().size(), 1u);
  EXPECT_EQ(save_outcome.result, SaveResult::NOT_OPENED);
  EXPECT_TRUE(fs::is_directory("joe.DAT"));
}

// Sets both the access and the modification time, on files and directories alike. It must come
// after the writing, which would set the modification time back to now.
void age(const char* path, int seconds) {
  const struct timeval then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimes(path, then), 0);
}

// The ages of 30 and 120 seconds lie on either side of the limit without fixing where it is.
TEST_F(BallotFile, StaleTemporariesOfTheNameGoAndNothingElseDoes) {
  const struct {
    const char* name;
    int age_seconds;
    bool removed;
  } cases[] = {
      {".joe.DAT.a1B2c3", 120, true},    // left by a killed save
      {".joe.DAT.Zz9Yy8", 30, false},    // perhaps a save under way
      {".joe.DAT.a1B2c", 120, false},    // one letter short
      {".joe.DAT.a1B2c3d", 120, false},  // one too many
      {".joe.DAT.a1-2c3", 120, false},   // not mkstemp's letters
      {".jo.DAT.a1B2c3", 120, false},    // another name's
      {"joe.DAT.a1B2c3", 120, false},    // not hidden
  };
  for (const auto& c : cases) {
    write_file(c.name, "partial");
    age(c.name, c.age_seconds);
  }
  // Its name has the six letters and digits of a temporary and it is old enough; only its being a
  // directory saves it.
  fs::create_directory(".joe.DAT.dir123");
  age(".joe.DAT.dir123", 120);
  Ballot b = {};
  save(b);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(".joe.DAT.dir123")) << "only files are removed";
  EXPECT_EQ(read_file("joe.DAT"), expected_file(false));
}

TEST_F(BallotFile, FullDiskKeepsTheEarlierBallot) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // One page: the earlier ballot fills it, the new one finds no room.
  if (!mount_test_tmpfs(disk.c_str(), 0, "size=4k")) {
    GTEST_SKIP() << "cannot mount a small tmpfs to fill (needs CAP_SYS_ADMIN or user namespaces): "
                 << std::strerror(errno);
  }
  // Recorded before any check that could end the test, so that TearDown detaches the mount in
  // every case.
  mounted_ = disk;
  fs::current_path(disk);
  const std::string earlier(FILE_SIZE, 'E');
  write_file("joe.DAT", earlier);
  // write_file does not report errors, so this makes sure the earlier ballot really fitted before
  // its survival is tested.
  ASSERT_EQ(read_file("joe.DAT"), earlier);

  Ballot b;
  fill(b);
  save(b);
  expect_write_failure_shown();
  EXPECT_EQ(read_file("joe.DAT"), earlier);
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
}

TEST_F(BallotFile, WriteCutShortByTheFileSizeLimitKeepsTheEarlierBallot) {
  const std::string earlier = "an earlier ballot";
  write_file("joe.DAT", earlier);
  // The limit holds for root too; it lets the magic and part of the first
  // record through, then refuses.
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of the 100
  // bytes, 4 go to the magic and 96 to the first record of 405.
  limit.rlim_cur = 100;
  // By default this signal ends the process; ignored, it lets the write fail with an error that
  // the save can handle.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Ballot b;
  fill(b);
  save(b);
  // Lifted before the checks, so that the limit does not touch anything the test program writes,
  // and before the old handler returns.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  expect_write_failure_shown();
  EXPECT_EQ(read_file("joe.DAT"), earlier);
  EXPECT_EQ(entries("."), std::set<std::string>{"joe.DAT"});
}

}  // namespace
