// The program's exit statuses, one home for each.
#pragma once

#include <sysexits.h>

#include "ballot/save_outcome.h"

constexpr int EXIT_BALLOT_DONE = 0;
// The voter was told and went on without a saved ballot (sysexits' CANTCREAT).
constexpr int EXIT_BALLOT_NOT_WRITTEN = 73;
constexpr int EXIT_USAGE_ERROR = EX_USAGE;       // a bad command line
constexpr int EXIT_SETTINGS_ERROR = 2;           // a missing or bad settings file
constexpr int EXIT_SPOOL_UNUSABLE = EX_CANTCREAT;  // the spool can't take ballots
constexpr int EXIT_BUSY = EX_TEMPFAIL;           // max_voters callers already voting
// A door run that could not begin: no usable drop file, no ANSI, no spool.
constexpr int EXIT_DOOR_REFUSED = EX_NOINPUT;

// The status of a run that reached its end.
inline int run_exit_status() {
  return save_outcome.result == SaveResult::SAVED ? EXIT_BALLOT_DONE : EXIT_BALLOT_NOT_WRITTEN;
}
