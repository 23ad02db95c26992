// How the run's one save went, for the closing notice and the exit status.
#pragma once

#include "common/save_result.h"

// Room for the longest reason the system gives.
constexpr int SAVE_REASON_SIZE = 96;

struct SaveOutcome {
  SaveResult result;
  char reason[SAVE_REASON_SIZE];  // why it failed, in words; empty on success
};

// The last attempt's outcome: a save tried again overwrites it.
extern SaveOutcome save_outcome;
