// How the door reaches its caller, tried in this order: the telnet socket
// a DOOR32.SYS names (comm type 2, a handle that is an open socket the
// board left to us); otherwise standard input and output, a terminal
// (modes set, size asked) or plain pipes (no modes, 80 x 25).
#pragma once

#include "console/terminal.h"
#include "door/drop_file.h"

enum DoorTransport { DOOR_SOCKET, DOOR_TERMINAL, DOOR_PIPES };

// Which transport the drop file and our descriptors give. Never fails:
// what is not a socket is standard I/O.
DoorTransport door_transport(const DropFile* drop);

// The terminal device's options over that transport: a door run (the
// ANSI.SYS profile, the door's Esc pause), its descriptors, and on a
// socket telnet both ways.
TerminalOptions door_terminal_options(DoorTransport t, const DropFile* drop);

// Whether fd is an open socket.
bool is_open_socket(long fd);
