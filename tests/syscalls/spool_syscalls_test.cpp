// The spool's placing, seen at its system calls: the test binary is linked
// with --wrap for linkat and fsync, so each file's order (on the disk, then
// linked; the receipt before the ballot) shows, and a link can be made to
// fail, or to succeed and report a failure, as over NFS when the reply to
// a link is lost and the retried request finds the name taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "spool/receipt.h"
#include "spool/spool.h"
#include "tests/support/spool_box.h"

extern "C" {
int __real_linkat(int olddir, const char* oldpath, int newdir, const char* newpath, int flags);
int __real_fsync(int fd);
}

namespace {

namespace fs = std::filesystem;

enum class Link { AS_IT_IS, MADE_BUT_REPORTED_TAKEN, FAILS };
Link link_mode = Link::AS_IT_IS;
bool recording = false;
std::vector<std::string> calls;

// The kind of a name: the receipt, the ballot, or a temporary file of one.
std::string kind(const std::string& name) {
  const bool temp = name[0] == '.';
  const std::string ext = temp ? name.substr(name.size() - 11, 4) : name.substr(name.size() - 4);
  return std::string(temp ? "temp " : "") + (ext == ".txt"   ? "receipt"
                                             : ext == ".DAT" ? "ballot"
                                                             : name);
}

std::string kind_of_fd(int fd) {
  char link[64], path[PATH_MAX] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (readlink(link, path, sizeof path - 1) < 0) return "?";
  const fs::path p = path;
  return fs::is_directory(p) ? "the spool" : kind(p.filename());
}

}  // namespace

extern "C" int __wrap_linkat(int olddir, const char* oldpath, int newdir, const char* newpath,
                             int flags) {
  if (!recording) return __real_linkat(olddir, oldpath, newdir, newpath, flags);
  calls.push_back("link " + kind(oldpath) + " to " + kind(newpath));
  if (link_mode == Link::FAILS) {
    errno = EIO;
    return -1;
  }
  const int r = __real_linkat(olddir, oldpath, newdir, newpath, flags);
  if (r == 0 && link_mode == Link::MADE_BUT_REPORTED_TAKEN) {
    errno = EEXIST;
    return -1;
  }
  return r;
}

extern "C" int __wrap_fsync(int fd) {
  if (recording) calls.push_back("fsync " + kind_of_fd(fd));
  return __real_fsync(fd);
}

namespace {

class SpoolSyscalls : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/spool-syscalls-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    char error[SPOOL_ERROR_MAX];
    ASSERT_EQ(spool_open(dir, 0, error), SPOOL_READY) << error;
    calls.clear();
  }
  void TearDown() override {
    recording = false;
    link_mode = Link::AS_IT_IS;
    spool_close();
    receipt_clear();
    fs::remove_all(dir_);
  }
  SaveResult save(Link mode) {
    link_mode = mode;
    recording = true;
    const SaveResult o = save_text(std::string(4054, 'b'));
    recording = false;
    return o;
  }
  fs::path dir_;
};

const std::vector<std::string> IN_ORDER = {
    "fsync temp receipt", "link temp receipt to receipt",
    "fsync temp ballot",  "link temp ballot to ballot",
    "fsync the spool",
};

TEST_F(SpoolSyscalls, EachFileIsOnTheDiskBeforeItsNameAndTheReceiptBeforeTheBallot) {
  ASSERT_EQ(save(Link::AS_IT_IS), SaveResult::SAVED);
  EXPECT_EQ(calls, IN_ORDER);
}

// Taken as a name held by another file, the lost reply would make the
// save try the next name and leave the ballot twice.
TEST_F(SpoolSyscalls, ALinkMadeButReportedFailedCountsAsMade) {
  ASSERT_EQ(save(Link::MADE_BUT_REPORTED_TAKEN), SaveResult::SAVED);
  EXPECT_EQ(calls, IN_ORDER);
  const SpoolBox box(dir_);
  ASSERT_EQ(box.ballots.size(), 1u);
  EXPECT_EQ(box.receipts.size(), 1u);
  EXPECT_TRUE(box.others.empty());
  EXPECT_EQ(box.ballots.begin()->first, spool_saved_name());
  EXPECT_TRUE(box.complete(spool_saved_name()));
}

TEST_F(SpoolSyscalls, ALinkThatFailsLeavesNothing) {
  EXPECT_EQ(save(Link::FAILS), SaveResult::NOT_WRITTEN);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"fsync temp receipt", "link temp receipt to receipt"}));
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_STREQ(spool_saved_name(), "");
}

}  // namespace
