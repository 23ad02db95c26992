#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "ballot/file_replacement.h"
#include "ballot/stale_temporaries.h"
#include "ballot/temp_file.h"
#include "ballot/windows_errno.h"

namespace {

// Names here are the ballot's own (vfchar: plain ASCII), so widening each
// byte is the exact conversion.
constexpr int WIDE_NAME_SIZE = TEMP_NAME_SIZE;

void widen(const char* s, wchar_t* out) {
  int i = 0;
  for (; s[i] != '\0' && i < WIDE_NAME_SIZE - 1; ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[i] = L'\0';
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

}  // namespace

bool replacement_open(FileReplacement* r, const char* target) {
  r->temp.fd = -1;
  r->temp.name[0] = '\0';
  r->error = 0;
  const int target_length = std::snprintf(r->target, sizeof r->target, "%s", target);
  if (target_length < 0 || target_length >= static_cast<int>(sizeof r->target)) {
    return fail(r, ENAMETOOLONG);
  }
  wchar_t wide_target[WIDE_NAME_SIZE];
  widen(r->target, wide_target);
  int error = 0;
  if (!may_replace(wide_target, &error)) return fail(r, error);
  remove_stale_temporaries(target);
  if (!temp_file_create(&r->temp, TEMP_IN_CURRENT_DIRECTORY, target)) return fail(r, errno);
  return true;
}

bool replacement_write(FileReplacement* r, const void* data, std::size_t size) {
  return temp_file_write(&r->temp, data, size) || fail(r, errno);
}

bool replacement_commit(FileReplacement* r) {
  if (!temp_file_finish(&r->temp)) return fail(r, errno);
  wchar_t wide_temp[WIDE_NAME_SIZE];
  wchar_t wide_target[WIDE_NAME_SIZE];
  widen(r->temp.name, wide_temp);
  widen(r->target, wide_target);
  // Write-through: the call returns only once the move is on the disk,
  // which stands in for the directory sync.
  if (!MoveFileExW(wide_temp, wide_target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(r, errno_of(GetLastError()));
  }
  r->temp.name[0] = '\0';
  return true;
}

void replacement_discard(FileReplacement* r) { temp_file_discard(&r->temp); }
