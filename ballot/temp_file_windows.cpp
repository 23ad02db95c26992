#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "ballot/temp_file.h"
#include "ballot/windows_errno.h"

namespace {

// Names taken by other temporary files before giving up.
constexpr int ATTEMPTS = 100;
constexpr int RANDOM_LETTERS = 6;
constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Not secret, only unlikely to clash: the pid, the clock and the attempt.
void letters_for(int attempt, char* out) {
  unsigned long long mix = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           GetTickCount64() ^
                           (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ULL);
  for (int i = 0; i < RANDOM_LETTERS; ++i) {
    out[i] = LETTERS[mix % (sizeof LETTERS - 1)];
    mix /= sizeof LETTERS - 1;
  }
  out[RANDOM_LETTERS] = '\0';
}

// Names here are the ballot's own (vfchar: plain ASCII), so widening each
// byte is the exact conversion.
void widen(const char* s, wchar_t* out) {
  int i = 0;
  for (; s[i] != '\0' && i < TEMP_NAME_SIZE - 1; ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[i] = L'\0';
}

}  // namespace

// Windows has no directory descriptors; its one caller, the file
// replacement, makes its files in the current directory.
bool temp_file_create(TempFile* t, int dir, const char* final_name) {
  t->dir = dir;
  t->fd = -1;
  t->name[0] = '\0';
  if (dir != TEMP_IN_CURRENT_DIRECTORY) {
    errno = EINVAL;
    return false;
  }
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    char letters[RANDOM_LETTERS + 1];
    letters_for(attempt, letters);
    const int n = std::snprintf(t->name, sizeof t->name, ".%s.%s", final_name, letters);
    if (n < 0 || n >= static_cast<int>(sizeof t->name)) {
      t->name[0] = '\0';
      errno = ENAMETOOLONG;
      return false;
    }
    wchar_t wide[TEMP_NAME_SIZE];
    widen(t->name, wide);
    // Created new (never an existing file), binary, shared with no one.
    const int e = _wsopen_s(&t->fd, wide, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                            _S_IREAD | _S_IWRITE);
    if (e == 0) return true;
    t->fd = -1;
    errno = e;
    if (e != EEXIST) break;
  }
  t->name[0] = '\0';
  return false;
}

bool temp_file_write(TempFile* t, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned int chunk = size > 0x10000 ? 0x10000u : static_cast<unsigned int>(size);
    const int n = _write(t->fd, p, chunk);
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
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(t->fd));
  const bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
  const int flush_error = h == INVALID_HANDLE_VALUE ? EBADF : errno_of(GetLastError());
  const int fd = t->fd;
  t->fd = -1;
  if (_close(fd) != 0 || !flushed) {
    if (!flushed) errno = flush_error;
    temp_file_discard(t);
    return false;
  }
  return true;
}

void temp_file_discard(TempFile* t) {
  // The caller reports why the file was given up, not how removing it went.
  const int reason = errno;
  if (t->fd >= 0) _close(t->fd);
  t->fd = -1;
  if (t->name[0] != '\0') {
    wchar_t wide[TEMP_NAME_SIZE];
    widen(t->name, wide);
    DeleteFileW(wide);
  }
  t->name[0] = '\0';
  errno = reason;
}
