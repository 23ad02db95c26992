#include "door/door_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "ballot/name.h"
#include "console/terminal.h"
#include "door/time_limit.h"
#include "door/transport.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"

namespace {

DropFile drop;
bool in_door = false;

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

}  // namespace

void door_refuse(const char* line, int status) {
  write_line(STDERR_FILENO, line, "\n");
  if (drop.kind == DROP_DOOR32 && drop.comm_type == COMM_TELNET && is_open_socket(drop.handle)) {
    write_line(static_cast<int>(drop.handle), line, "\r\n");
  } else if (!same_file(STDOUT_FILENO, STDERR_FILENO)) {
    write_line(STDOUT_FILENO, line, "\r\n");
  }
  std::exit(status);
}

void door_read(const char* drop_file_path) {
  char error[DROP_ERROR_MAX];
  drop.comm_type = -1;
  drop.handle = -1;
  if (!read_drop_file(drop_file_path, &drop, error)) door_refuse(error, EXIT_DOOR_REFUSED);
  in_door = true;

  const std::size_t alias = std::strlen(drop.alias);
  // The handle field starts with as much of the alias as it holds.
  std::memcpy(Name, drop.alias, alias < HANDLE_LENGTH ? alias : HANDLE_LENGTH);
  receipt_set_cp437(receipt_key::ALIAS, reinterpret_cast<const unsigned char*>(drop.alias), alias);
  char node[24];
  std::snprintf(node, sizeof node, "%ld", drop.node);
  receipt_set(receipt_key::NODE, node);
}

void door_connect() {
  TerminalOptions options = door_terminal_options(door_transport(&drop), &drop);
  options.clock = &TIME_LIMIT_CLOCK;
  time_limit_start(drop.minutes_left);
  terminal_start(options);
}

const DropFile* door_drop_file() { return in_door ? &drop : nullptr; }
