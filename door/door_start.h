// A door run: `ballot --door FILE`, started by a bulletin board for one
// caller.
#pragma once

#include "door/drop_file.h"

// Reads the drop file, reaches the caller over the transport it gives,
// starts the caller's clock and fills the handle field with the board's
// alias. A door keeps its ballots in a spool, so without one
// (spool_given false) it refuses to start. On any fault: one line on
// standard error, the same in plain ASCII to the caller where there is a
// connection, and exit with status EXIT_DOOR_REFUSED before anything is
// written.
void door_start(const char* drop_file_path, bool spool_given);

// The drop file of this run, or nullptr outside a door run.
const DropFile* door_drop_file();

// How much of the alias the handle field starts with: its nine cells.
constexpr int DOOR_HANDLE_LENGTH = 9;
