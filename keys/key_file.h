// The file of vote keys an organiser hands out, as `ballot-keys make`
// prints it: one key a line. A line may instead hold a key's SHA-256 in
// lower-case hex (`ballot-keys make --hashes`), so the server need never
// hold the keys themselves. Blank lines and lines starting with "#" are
// skipped; CR LF line ends are taken.
#pragma once

#include <cstddef>

#include "spool/sha256.h"

// Reads the keys' digests into digests (at most max of them) in file
// order, their number into *count. False with the 1-based number of the
// first line that is neither a key nor a digest in *bad_line, or with
// *bad_line 0 when there are more than max.
bool key_file_digests(const char* text, std::size_t length, unsigned char (*digests)[SHA256_SIZE],
                      std::size_t max, std::size_t* count, int* bad_line);
