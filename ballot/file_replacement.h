// A file replaced whole or not at all.
//
// The new contents go to a temporary file beside the target, which is
// renamed over the target only once it is complete and on the disk. A
// failure at any step leaves the target as it was and removes the
// temporary file; a symbolic link at the target's name is replaced, not
// written through.
//
// It is refused wherever opening the target itself for writing would be:
// a file this user may not write, a directory, a FIFO or a device at the
// name. A replaced file keeps its permissions; a new one gets what any new
// file gets (0666 less the umask).
#pragma once

#include <cstddef>

#include "ballot/temp_file.h"

// The target is a name in the current directory; the temporary file is
// "." + target + ".XXXXXX" beside it.
constexpr int REPLACEMENT_NAME_SIZE = 48;

struct FileReplacement {
  TempFile temp;
  char target[REPLACEMENT_NAME_SIZE];
  int error;  // the errno of the step that failed
};

// Checks the target may be replaced, clears its stale temporary files and
// creates the temporary file. False, with nothing left behind, if it can't.
bool replacement_open(FileReplacement* r, const char* target);

// Writes all `size` bytes to the temporary file.
bool replacement_write(FileReplacement* r, const void* data, std::size_t size);

// Puts the file on the disk and renames it over the target. On failure the
// temporary file is gone and the target untouched.
bool replacement_commit(FileReplacement* r);

// Gives up: closes and removes the temporary file.
void replacement_discard(FileReplacement* r);
