#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/conio.h"
#include "console/device.h"
#include "console/terminal_state.h"

namespace {

constexpr const char AUTOWRAP_OFF[] = "\x1b[?7l";
constexpr const char AUTOWRAP_ON[] = "\x1b[?7h";
// ANSI.SYS's own line-wrap mode, for a door's caller.
constexpr const char ANSI_SYS_WRAP_OFF[] = "\x1b[=7l";
constexpr const char ANSI_SYS_WRAP_ON[] = "\x1b[=7h";

const char* wrap_off() { return term.mode.ansi_sys ? ANSI_SYS_WRAP_OFF : AUTOWRAP_OFF; }
const char* wrap_on() { return term.mode.ansi_sys ? ANSI_SYS_WRAP_ON : AUTOWRAP_ON; }
// The progressive keyboard protocol: ask whether it is spoken (the answer
// comes as input), turn it on, take it off.
constexpr const char KEYBOARD_PROTOCOL_QUERY[] = "\x1b[?u";
constexpr const char KEYBOARD_PROTOCOL_ON[] = "\x1b[>1u";
constexpr const char KEYBOARD_PROTOCOL_OFF[] = "\x1b[<u";

struct termios raw_modes(const struct termios& found) {
  struct termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void append(std::size_t* n, const char* s) {
  const std::size_t len = std::strlen(s);
  std::memcpy(term.out_buffer + *n, s, len);
  *n += len;
}

}  // namespace

bool terminal_take(bool first) {
  const struct termios raw = raw_modes(term.saved_modes);
  // A continue arriving meanwhile (its handler runs) is no failure.
  while (term.is_terminal && tcsetattr(term.in_fd, TCSANOW, &raw) != 0)
    if (errno != EINTR) return false;
  term.held = true;
  // Autowrap off, so the bottom-right cell never scrolls the screen.
  std::size_t n = 0;
  append(&n, wrap_off());
  // The questions go together; their answers come as input, whenever they
  // come, so a terminal that never answers holds up nothing.
  if (first && !term.mode.linux_cursor && !term.mode.ansi_sys) append(&n, KEYBOARD_PROTOCOL_QUERY);
  if (first && term.ask_identity) append(&n, TERMINAL_IDENTITY_QUERY);
  if (!first && term.keyboard_protocol_on) append(&n, KEYBOARD_PROTOCOL_ON);
  terminal_write(term.out_buffer, n);
  return true;
}

void terminal_give_back(bool present_first) {
  if (!term.held) return;
  if (present_first) device_present();
  term.held = false;
  const ScreenState last{screenaddr, console.x, console.y, console.cursor_shape, 0, nullptr};
  std::size_t n = render_restore(&term.view, &last, &term.mode, term.out_buffer);
  if (term.keyboard_protocol_on) append(&n, KEYBOARD_PROTOCOL_OFF);
  append(&n, wrap_on());
  terminal_write(term.out_buffer, n);
  if (term.is_terminal) tcsetattr(term.in_fd, TCSANOW, &term.saved_modes);
}

void terminal_build_crash_restore() {
  // render_restore's defaults, less the cursor move: a crash can't trust
  // what the renderer last knew.
  char* p = term.crash_restore;
  auto add = [&p](const char* s) {
    const std::size_t len = std::strlen(s);
    std::memcpy(p, s, len);
    p += len;
  };
  add("\x1b[0m");
  if (term.mode.line_drawing) add(LINE_DRAWING_OFF);
  if (!term.mode.ansi_sys) {
    add(term.mode.linux_cursor ? "\x1b[?0c" : "\x1b[0 q");
    add("\x1b[?25h");
  }
  if (term.keyboard_protocol_on) add(KEYBOARD_PROTOCOL_OFF);
  add(wrap_on());
  term.crash_restore_len = static_cast<std::size_t>(p - term.crash_restore);
}

void terminal_identity_answered(int reply) {
  // Only the terminal's own answers, once: a door's caller was never
  // asked, and a terminal answers in the order asked, so after the device
  // attributes nothing more is due (what comes later was typed).
  if (!term.ask_identity || term.answers.attributes_given) return;
  if (reply == KEY_REPLY_TERMINAL_NAME) {
    std::memcpy(term.terminal_name, term.decoder.terminal_name, sizeof term.terminal_name);
    term.answers.name = term.terminal_name;
  } else {
    for (int i = 0; i < 3; ++i) term.answers.attributes[i] = term.decoder.device_attributes[i];
    term.answers.attributes_given = true;
  }
  // Between updates nothing is drawn in lines, so the profile may change
  // here; only what a crash writes depends on it.
  term.mode = render_mode_for(&term.variables, &term.answers);
  terminal_build_crash_restore();
}

void terminal_keyboard_protocol_on() {
  if (term.keyboard_protocol_on) return;
  // Disambiguated escape codes: Esc arrives as a sequence of its own and
  // is never a guess.
  term.keyboard_protocol_on = true;
  terminal_write_text(KEYBOARD_PROTOCOL_ON);
  terminal_build_crash_restore();
}
