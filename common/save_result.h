// How a ballot's save went, in the current directory or in the spool: the
// one answer the save, the spool and the closing notice share.
#pragma once

enum class SaveResult {
  NOT_TRIED,    // the run never reached the save
  SAVED,        // the complete ballot is on the disk
  NOT_OPENED,   // the ballot file could not be created or replaced
  NOT_WRITTEN,  // it was opened, but the ballot did not reach the disk whole
};
