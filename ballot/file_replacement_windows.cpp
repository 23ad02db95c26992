#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ballot/file_replacement.h"
#include "ballot/stale_temporaries.h"

namespace {

// Names here are the ballot's own (vfchar: plain ASCII), so widening each
// byte is the exact conversion.
constexpr int WIDE_NAME_SIZE = REPLACEMENT_NAME_SIZE;

void widen(const char* s, wchar_t* out) {
  int i = 0;
  for (; s[i] != '\0' && i < WIDE_NAME_SIZE - 1; ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[i] = L'\0';
}

// The C library's number for a system error, so the voter reads the same
// reasons as on POSIX.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    default: return EIO;
  }
}

bool fail(FileReplacement* r, int error) {
  r->error = error;
  replacement_discard(r);
  return false;
}

// Replacing is allowed exactly where opening the existing file for writing
// would be: nothing there, or a plain file this user may write. A link (a
// reparse point) is replaced, not followed. Otherwise false, with the
// reason in *error.
bool may_replace(const wchar_t* target, int* error) {
  const DWORD attributes = GetFileAttributesW(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    *error = errno_of(e);
    return e == ERROR_FILE_NOT_FOUND;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = EISDIR;
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    *error = EACCES;
    return false;
  }
  // The permissions and any lock another program holds decide the rest;
  // the probe opens without truncating.
  const HANDLE probe =
      CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    *error = errno_of(GetLastError());
    return false;
  }
  // A device would take the ballot somewhere else.
  const bool is_disk_file = GetFileType(probe) == FILE_TYPE_DISK;
  CloseHandle(probe);
  if (!is_disk_file) *error = EEXIST;
  return is_disk_file;
}

// A fresh temporary name beside the target; CREATE_NEW (through _O_EXCL)
// makes a clash with any existing file a retry, never a reuse.
constexpr int TEMP_ATTEMPTS = 100;

bool create_temporary(FileReplacement* r) {
  const unsigned long seed = GetCurrentProcessId() ^ GetTickCount();
  for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    const int length =
        std::snprintf(r->temp_name, sizeof r->temp_name, ".%s.%06lx", r->target,
                      (seed + static_cast<unsigned long>(attempt) * 7919UL) & 0xFFFFFFUL);
    if (length < 0 || length >= static_cast<int>(sizeof r->temp_name)) return false;
    wchar_t wide[WIDE_NAME_SIZE];
    widen(r->temp_name, wide);
    if (_wsopen_s(&r->fd, wide, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE) == 0) {
      return true;
    }
    r->fd = -1;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool replacement_open(FileReplacement* r, const char* target) {
  r->fd = -1;
  r->temp_name[0] = '\0';
  r->error = 0;
  const int target_length = std::snprintf(r->target, sizeof r->target, "%s", target);
  // The temporary name is the longer; it must fit too.
  if (target_length < 0 || target_length + 8 >= static_cast<int>(sizeof r->temp_name)) {
    return fail(r, ENAMETOOLONG);
  }
  wchar_t wide_target[WIDE_NAME_SIZE];
  widen(r->target, wide_target);
  int error = 0;
  if (!may_replace(wide_target, &error)) return fail(r, error);
  remove_stale_temporaries(target);
  if (!create_temporary(r)) {
    error = errno;
    r->temp_name[0] = '\0';
    return fail(r, error);
  }
  return true;
}

bool replacement_write(FileReplacement* r, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned int chunk = size > 0x10000 ? 0x10000u : static_cast<unsigned int>(size);
    const int n = _write(r->fd, p, chunk);
    if (n < 0) return fail(r, errno);
    // A write that takes nothing would loop for ever; the disk is full.
    if (n == 0) return fail(r, ENOSPC);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool replacement_commit(FileReplacement* r) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(r->fd));
  if (h == INVALID_HANDLE_VALUE) return fail(r, EBADF);
  if (!FlushFileBuffers(h)) return fail(r, errno_of(GetLastError()));
  const int fd = r->fd;
  r->fd = -1;
  if (_close(fd) != 0) return fail(r, errno);
  wchar_t wide_temp[WIDE_NAME_SIZE];
  wchar_t wide_target[WIDE_NAME_SIZE];
  widen(r->temp_name, wide_temp);
  widen(r->target, wide_target);
  // Write-through: the call returns only once the move is on the disk,
  // which stands in for the directory sync.
  if (!MoveFileExW(wide_temp, wide_target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(r, errno_of(GetLastError()));
  }
  r->temp_name[0] = '\0';
  return true;
}

void replacement_discard(FileReplacement* r) {
  if (r->fd >= 0) _close(r->fd);
  r->fd = -1;
  // An empty name: no temporary file was made, or it is the target now.
  if (r->temp_name[0] != '\0') {
    wchar_t wide[WIDE_NAME_SIZE];
    widen(r->temp_name, wide);
    DeleteFileW(wide);
  }
  r->temp_name[0] = '\0';
}
