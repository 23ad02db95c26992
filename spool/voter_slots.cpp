/*
 * Tries the numbered lock files in order and hands back the descriptor of the first whose
 * exclusive lock it gets.
 */
#include "spool/voter_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

SlotResult voter_slot_take(int dir, int count, int* fd) {
  *fd = -1;
  for (int slot = 0; slot < count; ++slot) {
    char name[32];
    std::snprintf(name, sizeof name, ".slot.%d", slot);
    const int f = openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f < 0) return SLOT_FAILED;
    if (flock(f, LOCK_EX | LOCK_NB) == 0) {
      *fd = f;
      return SLOT_TAKEN;
    }
    // close may change errno, so flock's error is kept for the test below.
    const int e = errno;
    close(f);
    if (e != EWOULDBLOCK) {
      errno = e;
      return SLOT_FAILED;
    }
  }
  return SLOT_ALL_BUSY;
}
