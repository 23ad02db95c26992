// The device names Windows keeps for itself in every directory.
#pragma once

// True if the stem of `name` (the part before its first '.') is one of
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 or LPT1-LPT9, in any case: with any
// extension such a name opens the device, not a file.
bool is_reserved_name(const char* name);

// Makes such a name a plain file's by appending '_' to its stem ("con.DAT"
// becomes "con_.DAT"); other names stay as they are. The buffer must have
// room for one more byte.
void avoid_reserved_name(char* name);
