// The caller's own screen size, asked of the caller's terminal.
//
// A board's pseudo-terminal has the size the board guessed (80 x 24 on
// some), not the caller's. So a door run sends the cursor as far down and
// right as it goes and asks where it landed: the answer is the caller's
// size. No answer within CALLER_SIZE_WAIT_MS means a caller's terminal
// that keeps quiet, which is taken to show the PC's 80 x 25. The answer
// is watched for on its way in and never reaches a field: the key
// decoder swallows cursor reports.
#pragma once

#include "console/terminal.h"

constexpr int CALLER_SIZE_WAIT_MS = 2000;

// Watches the bytes `options` receives for the answer and makes it the
// screen's size; before the answer, and without one, 80 x 25.
void caller_size_watch(TerminalOptions* options);

// Asks the started terminal, waiting at most CALLER_SIZE_WAIT_MS.
void caller_size_ask();
