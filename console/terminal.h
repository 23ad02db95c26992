// The real terminal behind the console: raw mode, output, keys, signals.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "console/render.h"

// Takes over the terminal on standard input and output: raw mode, no echo,
// no signals from keys. Without a terminal it prints one line on standard
// error and exits with status 1. Whatever ends the program afterwards
// gives the terminal back as it was found.
void terminal_start();

// Something due at a time while a key is awaited (a board's time limit).
struct KeyWaitClock {
  long (*ms_until_due)();  // -1 when nothing is due
  void (*due)();           // called once that time has come; may end the run
  void (*key_taken)();     // called before each key is handed out
};

// A voter reached some other way: a door's connection.
struct TerminalLink {
  int in_fd, out_fd;
  bool is_terminal;  // raw modes, the size asked; otherwise a fixed 80 x 25
  RenderMode mode;   // the output profile
  int escdelay_ms;   // wait after a lone Esc byte
  // How bytes cross the connection, as read(2) and write(2) do it.
  ssize_t (*receive)(int fd, void* bytes, std::size_t size);
  ssize_t (*send)(int fd, const void* bytes, std::size_t size);
  const KeyWaitClock* clock;  // or nullptr
};

// As terminal_start, over the given link.
void terminal_start_link(const TerminalLink* link);
