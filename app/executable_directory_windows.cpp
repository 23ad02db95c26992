#include <windows.h>

#include <cstring>

#include "app/executable_directory.h"

// The ANSI form, because the settings file is then opened with the C
// library's fopen, which takes names in the same code page.
bool executable_directory(char* dir, std::size_t size) {
  if (size < 2) return false;
  const DWORD capacity = static_cast<DWORD>(size);
  const DWORD n = GetModuleFileNameA(nullptr, dir, capacity);
  if (n == 0 || n >= capacity) return false;
  char* cut = nullptr;
  for (char* p = dir; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') cut = p;
  }
  if (cut == nullptr) return false;
  cut[1] = '\0';
  return true;
}
