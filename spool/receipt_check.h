// What a reader of the spool takes as a cast ballot. A ballot counts only
// when its receipt is complete: the receipt is "key = value" lines, each
// ending in LF, with file_name, started, ended, version and sha256 each
// there once and not empty, and sha256 is the
// lower-case hex SHA-256 of the ballot file's bytes. Files whose names
// start with "." are never ballots.
#pragma once

#include <cstddef>

bool receipt_complete(const char* receipt, std::size_t receipt_length, const unsigned char* ballot,
                      std::size_t ballot_length);
