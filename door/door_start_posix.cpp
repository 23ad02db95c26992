/*
 * Starts a caller's run from the drop file, or refuses it, and holds the last screen at its end.
 * door_read fills the one shared DropFile, which door_connect then uses, so it comes first. The
 * log and the refusal work out the caller's descriptor from that same record.
 */
#include "door/door_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ballot/name.h"
#include "common/exit_status.h"
#include "console/conio.h"
#include "console/terminal.h"
#include "door/caller_size.h"
#include "door/time_limit.h"
#include "door/transport.h"
#include "door/utf8_keys.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"

namespace {

DropFile drop;
bool in_door = false;

constexpr int DOOR_HOLD_ATTR = 0x07;

// Two descriptors on one device and inode match; a failed fstat counts as different.
bool same_file(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void write_line(int fd, const char* line, const char* eol) {
  char text[DROP_ERROR_MAX + 4];
  const int n = std::snprintf(text, sizeof text, "%s%s", line, eol);
  if (n > 0) [[maybe_unused]]
    ssize_t w = write(fd, text, static_cast<std::size_t>(n));
}

int caller_fd() {
  return door_transport(&drop) == DOOR_SOCKET ? static_cast<int>(drop.handle) : STDOUT_FILENO;
}

}  // namespace

void door_log(const char* line) {
  if (!same_file(caller_fd(), STDERR_FILENO)) write_line(STDERR_FILENO, line, "\n");
}

void door_refuse(const char* line, const char* caller_line, int status) {
  door_log(line);
  write_line(caller_fd(), caller_line, "\r\n");
  std::exit(status);
}

void door_read(const char* drop_file_path) {
  char error[DROP_ERROR_MAX];
  // Set ahead of the read because door_refuse looks at them even when the file could not be
  // opened; a zeroed handle would be descriptor 0.
  drop.comm_type = -1;
  drop.handle = -1;
  drop.no_ansi = false;
  if (!read_drop_file(drop_file_path, &drop, error))
    door_refuse(error, drop.no_ansi ? error : DOOR_NOT_SET_UP, EXIT_DOOR_REFUSED);
  in_door = true;

  // Name gets at most HANDLE_LENGTH bytes and no terminator from here, while the receipt gets the
  // whole alias.
  const std::size_t alias = std::strlen(drop.alias);
  // The handle field starts with as much of the alias as it holds.
  std::memcpy(Name, drop.alias, alias < HANDLE_LENGTH ? alias : HANDLE_LENGTH);
  receipt_set_cp437(receipt_key::ALIAS, reinterpret_cast<const unsigned char*>(drop.alias), alias);
  char node[24];
  std::snprintf(node, sizeof node, "%ld", drop.node);
  receipt_set(receipt_key::NODE, node);
}

void door_connect(long idle_seconds) {
  TerminalOptions options = door_terminal_options(door_transport(&drop), &drop);
  utf8_keys_watch(&options);
  caller_size_watch(&options);
  options.clock = &TIME_LIMIT_CLOCK;
  // Clears every limit, so it precedes idle_limit_start, and terminal_start too, since a zeroed
  // deadline would count as run out.
  time_limit_start(drop.minutes_left);
  terminal_start(options);
  caller_size_ask();
  // Last, so that the wait for the screen size uses up no idle time.
  idle_limit_start(idle_seconds);
}

void door_hold_notice(int status) {
  if (!in_door) return;
  textattr(DOOR_HOLD_ATTR);
  cputs(DOOR_HOLD_LINE);
  // When the time runs out the process exits from inside getch; a key lets this function return.
  hold_limit_start(DOOR_HOLD_SECONDS, status);
  if (getch() == 0) getch();  // an extended key's second code
}

const DropFile* door_drop_file() { return in_door ? &drop : nullptr; }
