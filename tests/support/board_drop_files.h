// Drop files as real boards write them, byte for byte, and what each
// tells: the fields the door reads, and how the board connects its door
// to the caller.
#pragma once

#include <string>

#include "door/drop_file.h"

// How the board hands the door its caller: standard I/O on a
// pseudo-terminal of the board's size, or an inherited telnet socket at
// the drop file's handle.
enum BoardLink { BOARD_PTY, BOARD_SOCKET };

// The fields a drop file gives the door.
struct DropFields {
  DropFileKind kind;
  int comm_type;
  long handle;
  const char* alias;
  long minutes;
  long node;
};

struct BoardDropFile {
  const char* board;
  std::string bytes;
  DropFields fields;
  BoardLink link;
  int pty_rows;  // BOARD_PTY: the pseudo-terminal's rows (80 columns)
};

inline const BoardDropFile BOARD_DROP_FILES[] = {
    // ENiGMA's DOOR32.SYS for a stdio door: telnet, but no handle to give
    // (-1), and a fixed 546 minutes.
    {"ENiGMA DOOR32.SYS",
     "2\r\n-1\r\n115200\r\nLoopback Enigma\r\n1\r\nCobalt Jack\r\nCobalt Jack\r\n30\r\n546\r\n1\r\n"
     "1\r\n",
     {DROP_DOOR32, COMM_TELNET, -1, "Cobalt Jack", 546, 1},
     BOARD_PTY,
     25},
    // Envy's DOOR32.SYS: comm type 0 with the board's own socket number,
    // which the door does not get; a pseudo-terminal of 80 x 24.
    {"Envy DOOR32.SYS",
     "0\r\n5\r\n38400\r\nEnvy 0.1-6c10b02\r\n1\r\nCobalt Jack\r\ncobalt\r\n10\r\n240\r\n1\r\n1\r\n",
     {DROP_DOOR32, COMM_LOCAL, 5, "cobalt", 240, 1},
     BOARD_PTY,
     24},
};
