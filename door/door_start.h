// A door run: `ballot --door FILE`, started by a bulletin board for one
// caller.
#pragma once

#include "door/drop_file.h"

// Reads the drop file: the handle field starts filled with the board's
// alias, and the receipt takes the alias and the node. A fault ends the
// run through door_refuse with status EXIT_DOOR_REFUSED; the caller hears
// only of a terminal without ANSI.
void door_read(const char* drop_file_path);

// What a caller is told of a door that can't start for the sysop's
// reasons: the detail names the sysop's paths, which are no caller's
// business.
constexpr char DOOR_NOT_SET_UP[] = "ballot: the ballot is not set up on this board; tell the sysop";

// Ends a door run that cannot begin: `line` on standard error (the
// board's log), and `caller_line` in plain ASCII to the caller where there
// is a connection (the socket the drop file names, else standard output).
// Where standard error is the caller's connection too, the caller's line
// alone goes there. Nothing else is written.
[[noreturn]] void door_refuse(const char* line, const char* caller_line, int status);

// A note for the sysop on standard error, unless that is the caller's
// connection.
void door_log(const char* line);

// Reaches the caller over the transport the drop file gives, asks the
// caller's screen size and starts the caller's clock: the time left, and
// `idle_seconds` without a key.
void door_connect(long idle_seconds);

// The line under the closing notice in a door run, and how long it waits
// for its key.
constexpr char DOOR_HOLD_LINE[] = "Press a key to return to the board.";
constexpr int DOOR_HOLD_SECONDS = 60;

// In a door run, keeps the closing notice on the caller's screen until a
// key, or DOOR_HOLD_SECONDS, then ends with `status`: a board clears the
// screen for its menu as soon as the door ends. Elsewhere returns at once.
void door_hold_notice(int status);

// The drop file of this run, or nullptr outside a door run.
const DropFile* door_drop_file();
