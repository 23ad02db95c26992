// What the environment says about the terminal and where the voter is.
#pragma once

#include "console/render.h"
#include "console/terminal_profiles.h"

// How long a lone Esc byte waits for the rest of a sequence before it is
// the Esc key, by where the voter is: the further, the longer a link may
// hold up the bytes of one key.
constexpr int ESCDELAY_LOCAL_MS = 300;
constexpr int ESCDELAY_SSH_MS = 600;
constexpr int ESCDELAY_DOOR_MS = 1000;

struct TerminalEnvironment {
  TerminalVariables variables;  // the profile's first hint, kept for the answers
  RenderMode mode;
  // Whether to ask the terminal who it is: not a door's caller (ANSI.SYS
  // answers nothing), nor a TERM that can't answer.
  bool ask_identity;
  int escdelay_ms;
  bool cursor_addressing;  // false for TERM=dumb and its kind
};

// The one place the terminal layer reads the environment: COLORTERM,
// BALLOT_CP437, NO_COLOR, TERM and the variables that tell terminals apart
// (console/terminal_profiles.h), ESCDELAY (the voter's own pause, which
// wins), SSH_CONNECTION and SSH_TTY.
TerminalEnvironment read_terminal_environment(bool door_run);
