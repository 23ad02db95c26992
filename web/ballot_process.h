// One ballot per voter: the ballot program, and nothing else, started
// under its own 80 x 25 pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <string>

struct BallotLaunch {
  std::string program;          // the ballot executable, an absolute path
  std::string ballots_dir;      // the spool, an absolute path
  std::string ballot_settings;  // BALLOT_UPLOAD for the ballot, or empty
};

struct BallotChild {
  pid_t pid = -1;
  int master = -1;  // non-blocking, close-on-exec
};

// Starts `program --ballots DIR` with BALLOT_REMOTE set to remote.
bool start_ballot_process(const BallotLaunch& l, const std::string& remote, BallotChild* c,
                          std::string* error);

// Whether a voter's ballot would start: the ballot run as a voter's is,
// but with no terminal, goes through its own settings and spool checks and
// stops where it needs one. False with the ballot's own line when not.
bool check_ballot_starts(const BallotLaunch& l, std::string* line);

// Finds the ballot beside this executable, or one directory up (the build
// puts web/serve below the ballot).
std::string find_ballot_program();
