#include "app/start_up.h"

#include <cstdio>
#include <cstdlib>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/terminal.h"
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

void open_spool(const char* dir) {
  char error[SPOOL_ERROR_MAX];
  switch (spool_open(dir, upload_settings.max_voters, error)) {
    case SPOOL_READY:
      record_caller_origin();
      return;
    case SPOOL_BUSY:
      std::fprintf(stderr, "ballot: %s\n", BALLOT_BOX_BUSY);
      std::exit(EXIT_BALLOT_BOX_BUSY);
    case SPOOL_UNUSABLE:
      std::fprintf(stderr, "ballot: %s\n", error);
      std::exit(EXIT_SPOOL_UNUSABLE);
  }
}

}  // namespace

void start_up() {
  // A bad settings file, an unusable spool or a full ballot box stops the
  // run before the screen is touched.
  load_upload_settings(options.settings, options.ballots != nullptr);
  if (const char* dir = spool_directory()) open_spool(dir);
  console_reset();
  terminal_start();
}
