// The real terminal behind the console: raw mode, output, keys, signals.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Something due at a time while a key is awaited (a board's time limit).
struct KeyWaitClock {
  long (*ms_until_due)();  // -1 when nothing is due
  void (*due)();           // called once that time has come; may end the run
  void (*key_taken)();     // called before each key is handed out
};

// The statuses the terminal layer ends a run with (the rest of the
// program's are in common/exit_status.h).
constexpr int EXIT_NO_TERMINAL = 1;     // none, or one that can't show the ballot
constexpr int EXIT_TERMINAL_LOST = 74;  // it went away mid-run (sysexits' IOERR)

// What the terminal layer can't learn for itself: where the voter's keys
// come from and the screen goes, and whether a board started the run for
// a caller (a door run, over a link slower than any local one, to a
// terminal that knows what ANSI.SYS knew and no more).
struct TerminalOptions {
  int in_fd;
  int out_fd;
  bool door_run;
  // A caller's connection that is no terminal (a socket, pipes): no modes
  // to set and no size to ask; the screen is 80 x 25.
  bool no_terminal;
  // How bytes cross the connection, as read(2) and write(2) do it.
  ssize_t (*receive)(int fd, void* bytes, std::size_t size);
  ssize_t (*send)(int fd, const void* bytes, std::size_t size);
  const KeyWaitClock* clock;  // or nullptr
  // The caller's screen where the device's size is not the caller's (a
  // board's pseudo-terminal is the board's guess); nullptr: the device's.
  void (*screen_size)(int* cols, int* rows);
};

// Standard input and output, a voter at this machine or over SSH.
TerminalOptions terminal_default_options();

// Takes over the terminal: raw mode, no echo, no signals from keys,
// autowrap off. Where it can't (no terminal, one that can't move its
// cursor, too few file descriptors for the run) it prints one line on
// standard error, undoes what it did and exits with EXIT_NO_TERMINAL, before the
// screen is touched. Whatever ends the program afterwards gives the
// terminal back as it was found.
void terminal_start(const TerminalOptions& options);
void terminal_start();

// Sends `question` to the started terminal, then reads what comes back
// (keys are queued as ever; a reply is the decoder's to swallow) until
// answered() holds or timeout_ms pass; then the size is read again.
void terminal_ask(const char* question, int timeout_ms, bool (*answered)());
