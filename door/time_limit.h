// The limits on a door caller's time: what the drop file gives in
// minutes, the door's own limit on time without a key (a caller whose
// board never told us of the hang-up must not hold a voter slot for
// hours), and the closing notice held for the caller to read.
//
// Before the time left or the idle limit runs out, the next key wait (or
// the wait under way when that moment comes) shows a warning the caller
// can't miss: a bell and a line across the bottom row, whose cells are
// put back as the next key is taken, so no field or page is damaged. When
// either runs out, a line on that row says so and the run ends as a
// hang-up does.
#pragma once

#include "console/terminal.h"

// Starts the clock: `minutes` from now.
void time_limit_start(long minutes);

// Ends the run after `seconds` without a key (0: never); the warning
// comes a minute before, or halfway for a limit under two minutes.
void idle_limit_start(long seconds);

// From now on the run is only held: the next key ends the wait, and
// `seconds` without one end the run with `status`, as does any limit.
void hold_limit_start(long seconds, int status);

// The clock the terminal consults while it waits for keys.
extern const KeyWaitClock TIME_LIMIT_CLOCK;

// The warning's row (0-based) and colours.
constexpr int TIME_WARNING_ROW = 24;
constexpr unsigned char TIME_WARNING_ATTR = 0x4F;  // white on red

// How long the line saying why the run ends stays before it does.
constexpr int LIMIT_END_SHOWN_MS = 2000;
