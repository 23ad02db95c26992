// The caller's time on the board, as the drop file gives it in minutes.
//
// With a minute or less left, the next key wait (or the wait under way
// when that minute begins) shows a warning the caller can't miss: a bell
// and a line across the bottom row, whose cells are put back as the next
// key is taken, so no field or page is damaged. When the time is up the
// run ends as a hang-up does.
#pragma once

#include "console/terminal.h"

// Starts the clock: `minutes` from now.
void time_limit_start(long minutes);

// The clock the terminal consults while it waits for keys.
extern const KeyWaitClock TIME_LIMIT_CLOCK;

// The warning's row (0-based) and the texts it shows.
constexpr int TIME_WARNING_ROW = 24;
constexpr unsigned char TIME_WARNING_ATTR = 0x4F;  // white on red
