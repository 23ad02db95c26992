// A hidden temporary file beside the file it will become: created new,
// written in full with every write checked, then put on the disk. What
// becomes of it then (renamed over a target, linked to a fresh name) is
// the caller's.
#pragma once

#include <cstddef>

#ifndef _WIN32
#include <fcntl.h>
#endif

// The name is "." + the final name + "." + six random letters.
constexpr int TEMP_NAME_SIZE = 192;

// The dir that means the current directory: AT_FDCWD on POSIX. Windows
// has no directory descriptors and makes its files there only.
#ifdef _WIN32
constexpr int TEMP_IN_CURRENT_DIRECTORY = -1;
#else
constexpr int TEMP_IN_CURRENT_DIRECTORY = AT_FDCWD;
#endif

struct TempFile {
  int dir;                    // the directory, as given to temp_file_create
  int fd;                     // -1 once closed
  char name[TEMP_NAME_SIZE];  // empty once removed or handed on
};

// Creates the file in dir (a directory descriptor, or
// TEMP_IN_CURRENT_DIRECTORY) with the mode a new file gets (0666 less the
// umask). False, with nothing left behind and errno set, if it can't.
bool temp_file_create(TempFile* t, int dir, const char* final_name);

// Writes all `size` bytes; false (errno set) on any failed write.
bool temp_file_write(TempFile* t, const void* data, std::size_t size);

// Puts the contents on the disk and closes the file. On failure (errno
// set) the file is removed.
bool temp_file_finish(TempFile* t);

// Gives up: closes and removes the file, leaving errno as it was.
void temp_file_discard(TempFile* t);
