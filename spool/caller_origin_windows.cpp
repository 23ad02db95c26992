#include "spool/caller_origin.h"

// Only a spool's receipt names the caller, and the Windows program has no
// spool (spool_windows.cpp): there is no SSH caller to record.
void record_caller_origin() {}
