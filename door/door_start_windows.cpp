#include <cstdio>
#include <cstdlib>

#include "common/exit_status.h"
#include "door/door_start.h"

// A board runs its doors on its own host, a POSIX one, over sockets and
// pseudo-terminals; the Windows program is one voter at one console. A
// door run asked of it is refused as any door that cannot start is.
void door_refuse(const char* line, const char*, int status) {
  std::fprintf(stderr, "%s\n", line);
  std::exit(status);
}

void door_read(const char*) {
  door_refuse(
      "ballot: the Windows program runs no doors; a board runs the ballot built for its host",
      nullptr, EXIT_DOOR_REFUSED);
}

void door_log(const char* line) { std::fprintf(stderr, "%s\n", line); }

void door_connect(long) {}

void door_hold_notice(int) {}

const DropFile* door_drop_file() { return nullptr; }
