#include <windows.h>

#include <cwchar>

#include "ballot/file_replacement.h"
#include "ballot/stale_temporaries.h"

namespace {

// FILETIME counts 100 ns steps.
constexpr unsigned long long TICKS_PER_SECOND = 10000000ULL;

unsigned long long ticks(const FILETIME& t) {
  return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

// Names here are plain ASCII (vfchar), so each wide character is one byte.
void remove_stale_temporaries(const char* target) {
  wchar_t pattern[REPLACEMENT_NAME_SIZE];
  if (swprintf(pattern, REPLACEMENT_NAME_SIZE, L".%hs.*", target) < 0) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const unsigned long long now = ticks(now_time);
  do {
    char name[REPLACEMENT_NAME_SIZE];
    int i = 0;
    bool ascii = true;
    for (; found.cFileName[i] != L'\0' && i < REPLACEMENT_NAME_SIZE - 1; ++i) {
      if (found.cFileName[i] > 0x7F) ascii = false;
      name[i] = static_cast<char>(found.cFileName[i]);
    }
    name[i] = '\0';
    // Only plain files: never a directory or a link someone put there.
    const DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (!ascii || (found.dwFileAttributes & not_plain) || !is_temporary_name_of(name, target))
      continue;
    if (now - ticks(found.ftLastWriteTime) <= STALE_AFTER_SECONDS * TICKS_PER_SECOND) continue;
    DeleteFileW(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}
