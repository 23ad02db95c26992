// The statuses a run ends with, each in one place.
#pragma once

#include "ballot/save_outcome.h"

constexpr int EXIT_BALLOT_DONE = 0;
// The voter was told and went on without a saved ballot (sysexits' CANTCREAT).
constexpr int EXIT_BALLOT_NOT_WRITTEN = 73;

// The status of a run that reached its end.
inline int run_exit_status() {
  return save_outcome.result == SaveResult::SAVED ? EXIT_BALLOT_DONE : EXIT_BALLOT_NOT_WRITTEN;
}
