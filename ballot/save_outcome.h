// How the run's one save went, for the closing notice and the exit status.
#pragma once

enum class SaveResult {
  NOT_TRIED,    // the run never reached the save
  SAVED,        // the complete ballot is on the disk
  NOT_OPENED,   // the ballot file could not be created or replaced
  NOT_WRITTEN,  // it was opened, but the ballot did not reach the disk whole
};

// Room for the longest reason the system gives.
constexpr int SAVE_REASON_SIZE = 96;

struct SaveOutcome {
  SaveResult result;
  char reason[SAVE_REASON_SIZE];  // why it failed, in words; empty on success
};

// The last attempt's outcome: a save tried again overwrites it.
extern SaveOutcome save_outcome;
