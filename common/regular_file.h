// Reading a whole small file that must be a regular file: a FIFO, a
// terminal or a directory named in its place is refused at once instead
// of blocking the start or waiting for typed text.
#pragma once

#include <cstddef>

enum FileRead { FILE_READ, FILE_UNREADABLE, FILE_NOT_REGULAR, FILE_TOO_LARGE };

// Reads the file into buffer (up to max bytes) and its length into
// *length. FILE_UNREADABLE leaves errno set.
FileRead read_regular_file(const char* path, char* buffer, std::size_t max, std::size_t* length);
