// The ballot a voter's process placed in the spool, found by the name the
// spool gives it (its time, this host and the process id), and the
// receipt code the voter was shown.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

struct SavedBallot {
  std::string name;          // the ballot's name in the spool
  std::string receipt_code;  // from its receipt's checksum
};

// The ballot saved by process pid, started at `started` or later; false
// when it saved none.
bool find_saved_ballot(const std::string& spool, pid_t pid, std::time_t started, SavedBallot* out);
