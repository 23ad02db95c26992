#include "app/start_up.h"

#include <cstdio>
#include <cstdlib>

#include "app/options.h"
#include "app/upload_settings.h"
#include "common/exit_status.h"
#include "console/conio.h"
#include "console/terminal.h"
#include "door/door_start.h"
#include "keys/key_table.h"
#include "spool/caller_origin.h"
#include "spool/spool.h"
#include "spool/voter_slots.h"

namespace {

// The spool named on the command line, else in the settings; nullptr for
// the plain run, which writes to the current directory.
const char* spool_directory() {
  if (options.ballots != nullptr) return options.ballots;
  return upload_settings.ballot_dir[0] != '\0' ? upload_settings.ballot_dir : nullptr;
}

// One line on standard error; in a door run the caller is told the
// ballot box is busy, or else only that the sysop has work to do.
[[noreturn]] void stop(const char* line, int status) {
  if (options.door != nullptr)
    door_refuse(line, status == EXIT_BALLOT_BOX_BUSY ? line : DOOR_NOT_SET_UP, status);
  std::fprintf(stderr, "%s\n", line);
  std::exit(status);
}

void open_spool(const char* dir) {
  char error[SPOOL_ERROR_MAX];
  char line[SPOOL_ERROR_MAX + 16];
  switch (spool_open(dir, upload_settings.max_voters, error)) {
    case SPOOL_READY:
      record_caller_origin();
      return;
    case SPOOL_BUSY:
      std::snprintf(line, sizeof line, "ballot: %s", BALLOT_BOX_BUSY);
      stop(line, EXIT_BALLOT_BOX_BUSY);
    case SPOOL_UNUSABLE:
      std::snprintf(line, sizeof line, "ballot: %s", error);
      stop(line, EXIT_SPOOL_UNUSABLE);
  }
}

}  // namespace

void start_up() {
  // A bad settings file, a bad drop file, an unusable spool or a full
  // ballot box stops the run before the screen is touched. The drop file
  // comes first: it names the caller's connection, where a door that
  // can't start says so.
  if (options.door != nullptr) {
    door_read(options.door);
    spool_set_log(door_log);
  }
  load_upload_settings(options.settings, options.ballots != nullptr, stop);
  const char* dir = spool_directory();
  if (options.door != nullptr) {
    // A door's callers share one host: their ballots go to a spool.
    if (dir == nullptr)
      stop("ballot: a door run needs a spool: set ballot_dir in the settings or give --ballots DIR",
           EXIT_DOOR_REFUSED);
  }
  if (dir != nullptr) open_spool(dir);
  if (upload_settings.vote_keys[0] != '\0') {
    char error[VOTE_KEYS_ERROR_MAX];
    char line[VOTE_KEYS_ERROR_MAX + 16];
    if (!vote_keys_load(upload_settings.vote_keys, error)) {
      std::snprintf(line, sizeof line, "ballot: %s", error);
      stop(line, EXIT_SETTINGS_ERROR);
    }
  }
  console_reset();
  if (options.door != nullptr) {
    door_connect(upload_settings.idle_seconds);
  } else {
    terminal_start();
  }
}
