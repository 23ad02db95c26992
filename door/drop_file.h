// The drop file a bulletin board writes for a door: who the caller is, how
// the caller is connected, how long the caller may stay.
//
// Two kinds are read, told apart by their content, not their name:
// DOOR32.SYS (11 lines, the first a comm type) and DOOR.SYS (52 lines,
// or the older 31-line form without an alias line; the first line a
// "COMn:" port). Lines end in CR LF or LF.
#pragma once

#include <cstddef>

enum DropFileKind { DROP_DOOR32, DROP_DOOR_SYS, DROP_DOOR_SYS_OLD };

// DOOR32.SYS comm types.
constexpr int COMM_LOCAL = 0;
constexpr int COMM_SERIAL = 1;
constexpr int COMM_TELNET = 2;

// Longest line kept, in bytes; a longer one makes the file malformed.
constexpr int DROP_LINE_MAX = 255;
constexpr long DROP_MINUTES_MAX = 1000000;
constexpr long DROP_NODE_MAX = 65535;
constexpr long DROP_HANDLE_MAX = 0x7FFFFFFF;

struct DropFile {
  DropFileKind kind;
  int comm_type;                  // DOOR32's; a DOOR.SYS caller is always on standard I/O
  long handle;                    // DOOR32's socket or port handle, -1 for DOOR.SYS
  char alias[DROP_LINE_MAX + 1];  // code page 437, blanks around it removed
  long minutes_left;
  long node;
  bool no_ansi;  // refused because the caller's terminal has no ANSI
};

constexpr std::size_t DROP_ERROR_MAX = 512;

// Parses a drop file's text. On success fills *out and returns true;
// otherwise writes one plain ASCII line into error (naming `file_name` and
// the line at fault) and returns false. A caller without ANSI is an error.
bool parse_drop_file(const char* text, std::size_t length, const char* file_name, DropFile* out,
                     char* error);

// Reads and parses the file at path; false, with the reason in error, when
// it is missing, unreadable, too long or malformed.
bool read_drop_file(const char* path, DropFile* out, char* error);
