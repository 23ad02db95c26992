// Drop files as real boards write them, byte for byte, and what each
// tells: the fields the door reads, and how the board connects its door
// to the caller.
#pragma once

#include <string>

#include "door/drop_file.h"

// How the board hands the door its caller: standard I/O on a
// pseudo-terminal of the board's size or on pipes, or an inherited telnet
// socket at the drop file's handle.
enum BoardLink { BOARD_PTY, BOARD_PIPES, BOARD_SOCKET };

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

// ENiGMA and Envy as recorded from the boards themselves (ENiGMA 0.5.0-beta
// under Node 20, Envy built from its repository), each running the door
// on loopback for a caller who signed up as "cobalt" or "timer".
// Synchronet and Mystic as their documentation gives DOOR32.SYS for a
// telnet caller: comm type 2 and the caller's socket, which Synchronet's
// socket I/O gives the door and Mystic on Linux does not (its doors have
// the caller on pipes).
inline const BoardDropFile BOARD_DROP_FILES[] = {
    // A stdio door on a pseudo-terminal of the caller's size: telnet, but
    // no handle to give (-1), and always 546 minutes.
    {"ENiGMA DOOR32.SYS",
     "2\r\n-1\r\n115200\r\nLoopback Enigma\r\n1\r\nCobalt Jack\r\ncobalt\r\n100\r\n"
     "546\r\n1\r\n1\r\n",
     {DROP_DOOR32, COMM_TELNET, -1, "cobalt", 546, 1},
     BOARD_PTY,
     25},
    // The same caller's DOOR.SYS: 52 lines, 256 minutes.
    {"ENiGMA DOOR.SYS",
     "COM1:\r\n57600\r\n8\r\n1\r\n57600\r\nY\r\nY\r\nY\r\nY\r\nCobalt Jack\r\n"
     "Loopback\r\n123-456-7890\r\n123-456-7890\r\nNOPE\r\n100\r\n14\r\n01/04/27\r\n"
     "15360\r\n256\r\nGR\r\n25\r\nN\r\n1,2,3,4,5,6,7\r\n1\r\n01/01/99\r\n1\r\nZ\r\n"
     "0\r\n0\r\n0\r\n999999\r\n01/01/90\r\nX:\\MAIN\\\r\nX:\\GEN\\\r\ncobalt\r\n"
     "cobalt\r\n00:05\r\nY\r\nY\r\nY\r\n7\r\n256\r\n07/07/90\r\n08:40\r\n08:40\r\n"
     "9999\r\n0\r\n0\r\n0\r\nNone\r\n0\r\n0\r\n",
     {DROP_DOOR_SYS, COMM_LOCAL, -1, "cobalt", 256, 1},
     BOARD_PTY,
     25},
    // Comm type 0 with the board's own socket number, which is not the
    // door's to use; a pseudo-terminal of 80 x 24.
    {"Envy DOOR32.SYS",
     "0\r\n4\r\n38400\r\nEnvy 0.1-6c10b02\r\n2\r\nTim Er\r\ntimer\r\n10\r\n2\r\n1\r\n"
     "1\r\n",
     {DROP_DOOR32, COMM_LOCAL, 4, "timer", 2, 1},
     BOARD_PTY,
     24},
    {"Envy DOOR.SYS",
     "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nTim Er\r\nLoopback\r\n"
     "00-0000-0000\r\n00-0000-0000\r\nSECRET\r\n10\r\n1\r\n01-01-1971\r\n120\r\n2\r\n"
     "GR\r\n25\r\nN\r\n\r\n\r\n\r\n2\r\n\r\n0\r\n0\r\n0\r\n99999\r\n01-01-1971\r\n\r\n"
     "\r\nsysop\r\ntimer\r\nnone\r\nY\r\nN\r\nY\r\n7\r\n0\r\n01-01-1971\r\n00:00\r\n"
     "00:00\r\n32768\r\n0\r\n0\r\n0\r\nNone.\r\n0\r\n0\r\n",
     {DROP_DOOR_SYS, COMM_LOCAL, -1, "timer", 2, 1},
     BOARD_PTY,
     24},
    {"Synchronet DOOR32.SYS",
     "2\r\n7\r\n38400\r\nSynchronet 3.20a\r\n12\r\nAnn Smith\r\nAnnie\r\n50\r\n45\r\n1\r\n"
     "3\r\n",
     {DROP_DOOR32, COMM_TELNET, 7, "Annie", 45, 3},
     BOARD_SOCKET,
     0},
    {"Mystic DOOR32.SYS",
     "2\r\n9\r\n38400\r\nMystic BBS 1.12 A48\r\n3\r\nBo Jensen\r\nBo\r\n20\r\n60\r\n1\r\n"
     "2\r\n",
     {DROP_DOOR32, COMM_TELNET, 9, "Bo", 60, 2},
     BOARD_PIPES,
     0},
};
