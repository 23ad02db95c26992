#include "console/terminal_environment.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr long ESCDELAY_MAX_MS = 10000;

// Terminals that can't move their cursor, so can't show a page: the dumb
// terminal (also what editors give their shells), and the hardcopy and
// glass terminals terminfo knows.
constexpr const char* NO_CURSOR_ADDRESSING[] = {
    "unknown", "lpr",   "printer", "glasstty", "tty33",
    "tty37",   "tty43", "network", "dialup",   "arpanet",
};

bool is_set(const char* name) {
  const char* s = std::getenv(name);
  return s != nullptr && *s != '\0';
}

int env_ms(const char* name, int fallback) {
  const char* s = std::getenv(name);
  if (s == nullptr || *s == '\0') return fallback;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (*end != '\0' || v < 0 || v > ESCDELAY_MAX_MS) return fallback;
  return static_cast<int>(v);
}

bool can_address_cursor(const char* term) {
  // No TERM at all says nothing; such a terminal is taken to be xterm-like.
  if (term == nullptr) return true;
  if (std::strncmp(term, "dumb", 4) == 0) return false;
  for (const char* name : NO_CURSOR_ADDRESSING)
    if (std::strcmp(term, name) == 0) return false;
  return true;
}

}  // namespace

TerminalEnvironment read_terminal_environment(bool door_run) {
  TerminalEnvironment env{};
  TerminalVariables& vars = env.variables;
  vars.term = std::getenv("TERM");
  vars.colorterm = std::getenv("COLORTERM");
  vars.term_program = std::getenv("TERM_PROGRAM");
  vars.vte_version = std::getenv("VTE_VERSION");
  vars.xterm_version = std::getenv("XTERM_VERSION");
  vars.tmux = std::getenv("TMUX");
  vars.sty = std::getenv("STY");
  vars.nvim = std::getenv("NVIM");
  vars.cp437 = std::getenv("BALLOT_CP437");
  vars.no_color = std::getenv("NO_COLOR");
  env.mode = render_mode_for(&vars);
  // A door's TERM and COLORTERM are the board's: its caller gets ANSI.SYS.
  if (door_run) env.mode = ANSI_SYS_PROFILE;
  env.cursor_addressing = can_address_cursor(std::getenv("TERM"));
  env.ask_identity = !door_run && terminal_can_answer(vars.term);
  const bool over_ssh = is_set("SSH_CONNECTION") || is_set("SSH_TTY");
  const int pause = door_run ? ESCDELAY_DOOR_MS : over_ssh ? ESCDELAY_SSH_MS : ESCDELAY_LOCAL_MS;
  env.escdelay_ms = env_ms("ESCDELAY", pause);
  return env;
}
