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

// The terminal link over that transport: descriptors, the ANSI.SYS output
// profile, the door's Esc pause and, on a socket, telnet both ways.
TerminalLink door_link(DoorTransport t, const DropFile* drop);

// The lone-Esc pause in a door: callers come over networks of any speed.
constexpr int DOOR_ESCDELAY_MS = 1000;

// Whether fd is an open socket.
bool is_open_socket(long fd);
