// A door run: `ballot --door FILE`, started by a bulletin board for one
// caller.
#pragma once

#include "door/drop_file.h"

// Reads the drop file: the handle field starts filled with the board's
// alias, and the receipt takes the alias and the node. A fault ends the
// run through door_refuse with status EXIT_DOOR_REFUSED.
void door_read(const char* drop_file_path);

// Ends a door run that cannot begin: `line` on standard error, and the
// same in plain ASCII to the caller where there is a connection (the
// socket the drop file names, else standard output when it is not where
// standard error goes). Nothing else is written.
[[noreturn]] void door_refuse(const char* line, int status);

// Reaches the caller over the transport the drop file gives and starts
// the caller's clock.
void door_connect();

// The drop file of this run, or nullptr outside a door run.
const DropFile* door_drop_file();
