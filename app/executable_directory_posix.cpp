/*
 * Asks the kernel for the program's own path through the /proc/self/exe link and cuts it after the
 * last slash.
 */
#include <unistd.h>

#include <cstring>

#include "app/executable_directory.h"

bool executable_directory(char* dir, std::size_t size) {
  if (size < 2) return false;
  // readlink adds no terminator, so one byte of dir is held back for it.
  const ssize_t n = readlink("/proc/self/exe", dir, size - 1);
  if (n <= 0) return false;
  dir[n] = '\0';
  char* slash = std::strrchr(dir, '/');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  return true;
}
