#include "ballot/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int RANDOM_LETTERS = 6;
// Names taken by other temporary files before giving up.
constexpr int ATTEMPTS = 100;

void random_letters(char* out) {
  unsigned char bytes[RANDOM_LETTERS];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Early in boot there may be no entropy yet; the time and pid still
    // make a name another process is unlikely to hold.
    const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761u ^
                              static_cast<unsigned long>(std::clock());
    for (int i = 0; i < RANDOM_LETTERS; ++i) bytes[i] = static_cast<unsigned char>(mix >> (5 * i));
  }
  for (int i = 0; i < RANDOM_LETTERS; ++i) out[i] = LETTERS[bytes[i] % (sizeof LETTERS - 1)];
  out[RANDOM_LETTERS] = '\0';
}

}  // namespace

bool temp_file_create(TempFile* t, int dir, const char* final_name) {
  t->dir = dir;
  t->fd = -1;
  t->name[0] = '\0';
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    char letters[RANDOM_LETTERS + 1];
    random_letters(letters);
    const int n = std::snprintf(t->name, sizeof t->name, ".%s.%s", final_name, letters);
    if (n < 0 || n >= static_cast<int>(sizeof t->name)) {
      t->name[0] = '\0';
      errno = ENAMETOOLONG;
      return false;
    }
    t->fd = openat(dir, t->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (t->fd >= 0) return true;
    if (errno != EEXIST) break;
  }
  t->name[0] = '\0';
  return false;
}

bool temp_file_write(TempFile* t, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(t->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing would loop for ever; the disk is full.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool temp_file_finish(TempFile* t) {
  const int fd = t->fd;
  t->fd = -1;
  // A failed close may mean lost data (on network file systems, say).
  const bool synced = fsync(fd) == 0;
  const int sync_error = errno;
  if (close(fd) != 0 || !synced) {
    if (!synced) errno = sync_error;
    temp_file_discard(t);
    return false;
  }
  return true;
}

void temp_file_discard(TempFile* t) {
  // The caller reports why the file was given up, not how removing it went.
  const int reason = errno;
  if (t->fd >= 0) close(t->fd);
  t->fd = -1;
  if (t->name[0] != '\0') unlinkat(t->dir, t->name, 0);
  t->name[0] = '\0';
  errno = reason;
}
