// The program's exit statuses, one home for each.
#pragma once

#include <sysexits.h>

constexpr int EXIT_USAGE_ERROR = EX_USAGE;       // a bad command line
constexpr int EXIT_SETTINGS_ERROR = 2;           // a missing or bad settings file
constexpr int EXIT_SPOOL_UNUSABLE = EX_CANTCREAT;  // the spool can't take ballots
constexpr int EXIT_BUSY = EX_TEMPFAIL;           // max_voters callers already voting
