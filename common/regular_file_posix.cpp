/*
 * Opens the file first and checks its type through the descriptor, so the file checked is the one
 * read.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FileRead close_with(int fd, FileRead result) {
  // close may change errno, which the caller reads after FILE_UNREADABLE.
  const int e = errno;
  close(fd);
  errno = e;
  return result;
}

}  // namespace

FileRead read_regular_file(const char* path, char* buffer, std::size_t max, std::size_t* length) {
  *length = 0;
  // Not blocking, so opening a FIFO returns at once; no controlling
  // terminal is taken from a terminal device.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FILE_UNREADABLE;
  struct stat st;
  if (fstat(fd, &st) != 0) return close_with(fd, FILE_UNREADABLE);
  if (!S_ISREG(st.st_mode)) return close_with(fd, FILE_NOT_REGULAR);
  for (;;) {
    // A full buffer still needs one more read to tell an exact fit from an overflow: with max 100,
    // a 100-byte file reads 0 here and passes, a 101-byte one yields a byte and is too large.
    char probe;
    char* at = *length < max ? buffer + *length : &probe;
    const std::size_t room = *length < max ? max - *length : 1;
    const ssize_t r = read(fd, at, room);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return close_with(fd, FILE_UNREADABLE);
    if (r == 0) break;
    if (*length == max) return close_with(fd, FILE_TOO_LARGE);
    *length += static_cast<std::size_t>(r);
  }
  close(fd);
  return FILE_READ;
}
