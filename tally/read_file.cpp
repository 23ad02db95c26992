/*
 * Opens, checks and reads a file through one descriptor, so the type and stat data belong to the
 * very file that is read.
 */
#include "tally/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool read_file_limited(const std::string& path, std::size_t limit, std::string* out,
                       struct stat* st, std::string* error) {
  out->clear();
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  if (fstat(fd, st) != 0) {
    *error = std::string("cannot be read: ") + std::strerror(errno);
    // Errors from here on set ok and don't return, so that close is reached.
    ok = false;
  } else if (!S_ISREG(st->st_mode)) {
    *error = "not a regular file";
    ok = false;
  } else {
    // With a limit of 10 the buffer holds 11 bytes, and a result of 11 tells the caller the file
    // is too long.
    out->resize(limit + 1);
    std::size_t have = 0;
    while (have < out->size()) {
      const ssize_t n = read(fd, out->data() + have, out->size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = std::string("cannot be read at byte ") + std::to_string(have) + ": " +
                 std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    out->resize(have);
  }
  close(fd);
  return ok;
}
