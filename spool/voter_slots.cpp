#include "spool/voter_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool trusted(int f, const struct stat& owner) {
  struct stat st;
  return fstat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == owner.st_uid;
}

}  // namespace

SlotResult voter_slot_take(int dir, int count, int* fd, void (*passed_over)(const char* name)) {
  *fd = -1;
  struct stat owner;
  if (fstat(dir, &owner) != 0) return SLOT_FAILED;
  int passed = 0;
  for (int slot = 0; slot < count + passed; ++slot) {
    char name[32];
    std::snprintf(name, sizeof name, ".slot.%d", slot);
    const int f = openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // A symbolic link, a directory, a file we may not open or one that is
    // not the owner's own in a slot's place: planted, not ours to lock.
    const bool planted =
        f < 0 ? errno == ELOOP || errno == EISDIR || errno == EACCES : !trusted(f, owner);
    if (f < 0 && !planted) return SLOT_FAILED;
    if (planted) {
      if (f >= 0) close(f);
      if (passed == SLOTS_PASSED_OVER_MAX) {
        errno = EPERM;
        return SLOT_FAILED;
      }
      passed_over(name);
      ++passed;
      continue;
    }
    if (flock(f, LOCK_EX | LOCK_NB) == 0) {
      *fd = f;
      return SLOT_TAKEN;
    }
    const int e = errno;
    close(f);
    if (e != EWOULDBLOCK) {
      errno = e;
      return SLOT_FAILED;
    }
  }
  return SLOT_ALL_BUSY;
}
