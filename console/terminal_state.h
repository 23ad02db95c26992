// Everything the terminal device knows, in one place, and the jobs the
// device's files do for each other.
#pragma once

#include <signal.h>
#include <termios.h>

#include <csignal>
#include <cstddef>

#include "console/key_decoder.h"
#include "console/render.h"
#include "console/terminal.h"
#include "console/terminal_profiles.h"

// Keys decoded and not yet handed out, in the order they came, with the
// resizes between them. Input is read only when it is empty, so it never
// holds more than one read's worth.
constexpr int KEY_QUEUE_SIZE = 1024;
// Not a key code (keys are 1-255 and EXTENDED_KEY + code): a resize
// happened here, between the keys before and after it.
constexpr int QUEUED_RESIZE = 0;

struct TerminalState {
  int in_fd;
  int out_fd;
  bool is_terminal;  // false for a door's socket or pipes: no modes, 80 x 25
  ssize_t (*receive)(int fd, void* bytes, std::size_t size);
  ssize_t (*send)(int fd, const void* bytes, std::size_t size);
  const KeyWaitClock* clock;
  void (*screen_size)(int* cols, int* rows);  // or nullptr: the device's
  struct termios saved_modes;                 // as found; given back at the end and on a stop
  bool started;                               // start-up went through; restore at exit
  bool held;                                  // the terminal is in the ballot's modes now
  bool keyboard_protocol_on;
  // The profile: the environment's hint, then what the terminal answered.
  TerminalVariables variables;
  TerminalAnswers answers;
  char terminal_name[KEY_TERMINAL_NAME_MAX];
  bool ask_identity;
  RenderMode mode;
  int escdelay_ms;

  // The screen as shown, and the terminal's size.
  TermView view;
  int cols;
  int rows;
  bool too_small;     // the size shown to the voter is below the screen's
  bool size_note_up;  // the too-small note is on the terminal
  // One output buffer, written once per update.
  char out_buffer[RENDER_BUFFER_BYTES];

  KeyDecoder decoder;
  int key_queue[KEY_QUEUE_SIZE];
  int queue_head;
  int queue_tail;
  // A resize waits until the bytes typed before it have been read; keys
  // are dropped while the size they were typed at is too small.
  bool resize_waiting;
  int bytes_before_resize;
  bool typed_too_small;

  // Signals arrive through a pipe, so a wait for keys sees them at once.
  int signal_pipe[2];
  volatile std::sig_atomic_t pending_stop;  // a signal that ends the run
  volatile std::sig_atomic_t continues;     // SIGCONTs received
  std::sig_atomic_t continues_handled;
  struct sigaction previous[NSIG];  // each signal's action before ours
  bool caught[NSIG];
  // What a crash writes, built beforehand: it may use no renderer.
  char crash_restore[64];
  std::size_t crash_restore_len;
};

extern TerminalState term;

// terminal.cpp: the whole screen again, at the size the terminal has now.
void terminal_repaint();

// terminal_output.cpp: writes all of it, waiting for room where the
// terminal is slow; gives up on a terminal gone, or stalled on the way out.
void terminal_write(const char* p, std::size_t n);
void terminal_write_text(const char* s);

// terminal_modes.cpp: raw mode and the ballot's terminal settings, and
// giving the terminal back as found.
bool terminal_take(bool first);
void terminal_give_back(bool present_first);
void terminal_build_crash_restore();
void terminal_keyboard_protocol_on();  // the terminal said it speaks it
// The terminal said who it is (an answer now in the decoder): the profile
// is chosen again.
void terminal_identity_answered(int reply);

// terminal_signals.cpp
bool signals_catch();         // false: no pipe could be had
void signals_release();       // every action back as it was, the pipe closed
void signals_take_pending();  // what came through the pipe
[[noreturn]] void terminal_end_by_signal(int sig);

// terminal_input.cpp
void input_start();
void input_read();
void input_escdelay_passed();
void input_note_resize();
bool input_next(int* key);  // a key or QUEUED_RESIZE, in order

// terminal_size.cpp: the size shown to the voter, read again (the
// too-small note goes up again if it is needed), and the size right now.
void terminal_read_size();
bool terminal_too_small_now();
