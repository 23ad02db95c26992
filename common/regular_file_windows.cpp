#include <windows.h>

#include <cerrno>

#include "common/regular_file.h"
#include "ballot/windows_errno.h"

namespace {

FileRead close_with(HANDLE h, FileRead result) {
  const int e = errno;
  CloseHandle(h);
  errno = e;
  return result;
}

}  // namespace

// The ANSI form, as the path comes from the environment or from
// GetModuleFileNameA in the same code page.
FileRead read_regular_file(const char* path, char* buffer, std::size_t max, std::size_t* length) {
  *length = 0;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = errno_of(GetLastError());
    return FILE_UNREADABLE;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FILE_NOT_REGULAR;
  const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of(GetLastError());
    return FILE_UNREADABLE;
  }
  // A device or a pipe (CON, a named pipe) would wait for typed text.
  if (GetFileType(h) != FILE_TYPE_DISK) return close_with(h, FILE_NOT_REGULAR);
  for (;;) {
    char probe;
    char* at = *length < max ? buffer + *length : &probe;
    const DWORD room = static_cast<DWORD>(*length < max ? max - *length : 1);
    DWORD r = 0;
    if (!ReadFile(h, at, room, &r, nullptr)) {
      errno = errno_of(GetLastError());
      return close_with(h, FILE_UNREADABLE);
    }
    if (r == 0) break;
    if (*length == max) return close_with(h, FILE_TOO_LARGE);
    *length += r;
  }
  CloseHandle(h);
  return FILE_READ;
}
