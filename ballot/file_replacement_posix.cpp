#include "ballot/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ballot/stale_temporaries.h"

namespace {

constexpr mode_t PERMISSION_BITS = 0777;

// The mode a newly created file gets from fopen: all may read and write,
// less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The mode the replacement must have, or false (errno set) where opening
// the target for writing would be refused. Opening without O_TRUNC asks
// the system the question without changing the file.
bool replacement_mode(const char* target, mode_t* mode) {
  struct stat st;
  if (lstat(target, &st) != 0) {
    if (errno != ENOENT) return false;
    *mode = new_file_mode();
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    *mode = new_file_mode();
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // A FIFO or a device would take the ballot somewhere else, or block.
    errno = EEXIST;
    return false;
  }
  const int fd = open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool known = fstat(fd, &st) == 0;
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  if (!known) return false;
  *mode = st.st_mode & PERMISSION_BITS;
  return true;
}

bool sync_current_directory() {
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = fsync(dir) == 0;
  return close(dir) == 0 && synced;
}

bool fail(FileReplacement* r) {
  r->error = errno;
  replacement_discard(r);
  return false;
}

}  // namespace

bool replacement_open(FileReplacement* r, const char* target) {
  r->temp.fd = -1;
  r->temp.name[0] = '\0';
  r->error = 0;
  const int target_length = snprintf(r->target, sizeof r->target, "%s", target);
  if (target_length < 0 || target_length >= static_cast<int>(sizeof r->target)) {
    errno = ENAMETOOLONG;
    return fail(r);
  }
  mode_t mode;
  if (!replacement_mode(target, &mode)) return fail(r);
  remove_stale_temporaries(target);
  if (!temp_file_create(&r->temp, TEMP_IN_CURRENT_DIRECTORY, target)) return fail(r);
  if (fchmod(r->temp.fd, mode) != 0) return fail(r);
  return true;
}

bool replacement_write(FileReplacement* r, const void* data, std::size_t size) {
  return temp_file_write(&r->temp, data, size) || fail(r);
}

bool replacement_commit(FileReplacement* r) {
  if (!temp_file_finish(&r->temp) || rename(r->temp.name, r->target) != 0) return fail(r);
  r->temp.name[0] = '\0';
  // The rename reaches the disk with the directory. The complete ballot is
  // in place by now, so a file system that can't sync a directory must not
  // turn this into a reported failure.
  sync_current_directory();
  return true;
}

void replacement_discard(FileReplacement* r) { temp_file_discard(&r->temp); }
