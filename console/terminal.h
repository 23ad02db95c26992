// The real terminal behind the console: raw mode, output, keys, signals.
#pragma once

// The statuses the terminal layer ends a run with (the rest of the
// program's are in app/exit_status.h).
constexpr int EXIT_NO_TERMINAL = 1;     // none, or one that can't show the ballot
constexpr int EXIT_TERMINAL_LOST = 74;  // it went away mid-run (sysexits' IOERR)

// What the terminal layer can't learn for itself: where the voter's keys
// come from and the screen goes, and whether a board started the run for
// a caller (a door run, over a link slower than any local one).
struct TerminalOptions {
  int in_fd;
  int out_fd;
  bool door_run;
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
