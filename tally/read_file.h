// Reading a file the tally was pointed at, whatever it turns out to be.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Reads at most `limit` + 1 bytes of the regular file at `path` into *out,
// so a caller can tell a file that is too long, and stats it into *st.
// Never blocks on a FIFO or device and never reads one: those, and any
// error, give false and the reason in *error.
bool read_file_limited(const std::string& path, std::size_t limit, std::string* out,
                       struct stat* st, std::string* error);
