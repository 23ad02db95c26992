// The save's promise that the ballot is on the disk before "Done", seen at
// the system calls: the test binary is linked with --wrap for fsync, close
// and rename, so every call the save makes passes through here first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ballot/name.h"
#include "ballot/save_outcome.h"
#include "ballot/save_votes.h"
#include "console/video.h"
#include "screen/screen_type.h"
#include "tests/support/screen_cells.h"
#include "tests/support/scripted_device.h"

extern "C" {
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
}

namespace {

namespace fs = std::filesystem;

bool recording = false;
int failing_fsyncs = 0;  // how many of the next fsyncs of a file fail
std::vector<std::string> calls;

// What a descriptor is, by its path relative to the current directory.
std::string what_is(int fd) {
  char link[64], path[PATH_MAX] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (readlink(link, path, sizeof path - 1) < 0) return "?";
  const std::string here = fs::current_path().string();
  const std::string p = path;
  if (p == here) return ".";
  if (p.rfind(here + "/", 0) == 0) return p.substr(here.size() + 1);
  return p;
}

// A temporary name reads as its pattern, so the log is the same each run.
std::string pattern(const std::string& name) {
  return name.size() > 7 && name[0] == '.' && name[name.size() - 7] == '.'
             ? name.substr(0, name.size() - 6) + "XXXXXX"
             : name;
}

}  // namespace

extern "C" int __wrap_fsync(int fd) {
  if (!recording) return __real_fsync(fd);
  const std::string what = pattern(what_is(fd));
  calls.push_back("fsync " + what);
  if (what != "." && failing_fsyncs > 0) {
    --failing_fsyncs;
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

extern "C" int __wrap_close(int fd) {
  if (recording) calls.push_back("close " + pattern(what_is(fd)));
  return __real_close(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
  if (recording) calls.push_back("rename " + pattern(from) + " " + to);
  return __real_rename(from, to);
}

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveSyscalls : public testing::Test {
 protected:
  void SetUp() override {
    script_reset();
    scr_mem_area = COLOR_SEGMENT;
    home_ = fs::current_path();
    char dir[] = "/tmp/ballot-syscalls-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::current_path(dir_);
    std::memset(Name, 0, sizeof Name);
    std::strcpy(reinterpret_cast<char*>(Name), "joe.DAT");
    std::ofstream("joe.DAT", std::ios::binary) << "the earlier ballot";
    calls.clear();
    failing_fsyncs = 0;
  }
  void TearDown() override {
    recording = false;
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  void save(std::initializer_list<int> keys) {
    VoteStruct b[10] = {};
    std::strcpy(reinterpret_cast<char*>(b[0].A), "Cobalt Jack");
    script_keys(keys);
    recording = true;
    SaveVotes(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
    recording = false;
  }
  fs::path home_, dir_;
};

TEST_F(SaveSyscalls, TheFileReachesTheDiskBeforeItsNameAndTheNameAfterIt) {
  save({'k'});
  ASSERT_EQ(save_outcome.result, SaveResult::SAVED);
  // The file's data, then its name, then the directory that holds the name.
  const std::vector<std::string> expected = {
      "fsync .joe.DAT.XXXXXX",
      "close .joe.DAT.XXXXXX",
      "rename .joe.DAT.XXXXXX joe.DAT",
      "fsync .",
      "close .",
  };
  // What comes before (the checks on the target, the scan for stale
  // temporary files) closes only what it opened to look.
  auto first_sync = calls.begin();
  while (first_sync != calls.end() && first_sync->rfind("fsync", 0) != 0) ++first_sync;
  EXPECT_EQ(std::vector<std::string>(first_sync, calls.end()), expected);
  EXPECT_EQ(read_file("joe.DAT").substr(0, 15), std::string("MIRQCobalt Jack"));
}

TEST_F(SaveSyscalls, AFailedFsyncIsAFailedSaveAndKeepsTheEarlierBallot) {
  failing_fsyncs = 1;
  save({'x'});
  EXPECT_EQ(save_outcome.result, SaveResult::NOT_WRITTEN);
  EXPECT_STREQ(save_outcome.reason, std::strerror(EIO));
  EXPECT_EQ(row_text(script_presented_screen(), 7).substr(0, 14), "Could not writ");
  EXPECT_EQ(read_file("joe.DAT"), "the earlier ballot");
  for (const auto& c : calls)
    EXPECT_EQ(c.rfind("rename", 0), std::string::npos) << "never renamed: " << c;
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST_F(SaveSyscalls, ATryAfterAFailedFsyncSavesTheBallot) {
  failing_fsyncs = 1;
  save({'r', 'k'});
  EXPECT_EQ(save_outcome.result, SaveResult::SAVED);
  EXPECT_EQ(read_file("joe.DAT").size(), 4054u);
}

}  // namespace
