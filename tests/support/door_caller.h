// A bulletin board's caller on the other end of a door run: starts the
// ballot as a board would, over one of the three ways a door reaches its
// caller, and reads what it sends into a real terminal emulator that
// speaks code page 437, as a caller's BBS terminal does.
//
//   PTY    standard I/O on a pseudo-terminal the door leads (Synchronet,
//          ENiGMA½); the caller hangs up by closing the master.
//   PIPES  standard input and output are pipes, no terminal at all
//          (Mystic); hanging up closes both.
//   SOCKET a TCP connection on a free loopback port, its accepted end
//          inherited as descriptor socket_fd and named in DOOR32.SYS;
//          the caller's side speaks telnet. Standard input is /dev/null
//          and standard output a pipe that must stay empty.
//
// Every wait is bounded; a door that outlives door_wait_exit's timeout is
// killed and the result says so.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/vterm_screen.h"

enum DoorVia { VIA_PTY, VIA_PIPES, VIA_SOCKET };

constexpr int DOOR_SOCKET_FD = 5;

struct DoorCallOptions {
  const char* path = nullptr;
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value", added to a scrubbed environment
  const char* cwd = nullptr;
  DoorVia via = VIA_PTY;
  // The pseudo-terminal the board gives its door (VIA_PTY), and the
  // caller's own screen, whose terminal answers cursor reports unless
  // told to keep quiet.
  int pty_rows = 25, pty_cols = 80;
  int caller_rows = 25, caller_cols = 80;
  bool caller_answers = true;
  int socket_fd = DOOR_SOCKET_FD;  // VIA_SOCKET: where the door inherits it
};

struct DoorCall {
  DoorVia via = VIA_PTY;
  pid_t pid = 0;
  int to_door = -1;    // keys go here (pty master, stdin pipe, socket)
  int from_door = -1;  // the door's output (pty master, stdout pipe, socket)
  int err_fd = -1;
  int stdout_fd = -1;  // the socket run's standard output, which must stay unused
  VtScreen screen{};
  bool screen_open = false;
  std::string stream;       // every byte shown, telnet taken out
  std::string raw;          // every byte received, as it came
  std::string negotiation;  // telnet commands received, IAC included
  std::string err_text;
  std::string stdout_text;  // the socket run's standard output
  std::string error;        // why door_start_call failed
  bool reaped = false;
  int wait_status = 0;
  bool door_closed = false;  // the door let go of its side (the pty stays open)
  bool answers = true;       // the caller's terminal answers what it is asked
  // The caller's telnet parser state.
  int telnet_phase = 0;
  bool after_cr = false;

  DoorCall() = default;
  DoorCall(const DoorCall&) = delete;
  DoorCall& operator=(const DoorCall&) = delete;
  ~DoorCall();
};

bool door_start_call(DoorCall* call, const DoorCallOptions& opt);

// Sends bytes as they stand (on a socket, any telnet in them is the test's).
// Gives up once the door has taken nothing for timeout_ms.
bool door_send(DoorCall* call, std::string_view bytes, int timeout_ms = 2000);

// Reads output until the predicate holds on the screen; false at the
// timeout or when the door closed its side without it holding.
bool door_wait_until(DoorCall* call, const std::function<bool(const VtScreen&)>& holds,
                     int timeout_ms);
bool door_wait_text(DoorCall* call, const char* text, int timeout_ms);
// Reads for ms milliseconds or until the door closes its side.
void door_pump(DoorCall* call, int ms);

// The caller goes away: every descriptor to the door is closed.
void door_hang_up(DoorCall* call);

// Waits for the door to end, reading meanwhile; kills it at the timeout.
PtyExit door_wait_exit(DoorCall* call, int timeout_ms);

std::string door_dump(const DoorCall* call);

// The pseudo-terminal's modes as the door left them (VIA_PTY only); false
// when they can't be read.
bool door_tty_modes(const DoorCall* call, struct termios* modes);
void door_stop(DoorCall* call);
