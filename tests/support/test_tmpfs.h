// A small tmpfs for a test to fill or make read-only: mounted as it is
// where the test may (root with CAP_SYS_ADMIN), else in a user and mount
// namespace of the test's own, which the kernel lets any user make. So a
// run without those rights skips nothing it needn't.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace test_tmpfs_detail {

inline bool write_proc(const char* file, const char* text) {
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto len = static_cast<ssize_t>(std::strlen(text));
  const bool ok = write(fd, text, static_cast<std::size_t>(len)) == len;
  close(fd);
  return ok;
}

// The same user and group inside, with every capability there; mounts
// made from now on are this process's alone.
inline bool enter_own_namespaces() {
  const unsigned uid = geteuid(), gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  char map[64];
  std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
  if (!write_proc("/proc/self/uid_map", map)) return false;
  write_proc("/proc/self/setgroups", "deny");
  std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
  if (!write_proc("/proc/self/gid_map", map)) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace test_tmpfs_detail

// False with errno set when neither way works.
inline bool mount_test_tmpfs(const char* at, unsigned long flags, const char* data) {
  if (mount("tmpfs", at, "tmpfs", flags, data) == 0) return true;
  static bool entered = false;
  if (errno != EPERM || entered) return false;
  if (!test_tmpfs_detail::enter_own_namespaces()) {
    errno = EPERM;
    return false;
  }
  entered = true;
  return mount("tmpfs", at, "tmpfs", flags, data) == 0;
}
