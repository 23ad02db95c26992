#include "app/start_up.h"

#include "app/options.h"
#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/terminal.h"
#include "door/door_start.h"

void start_up() {
  // A bad settings file stops the run before the screen is touched.
  load_upload_settings(options.ballots != nullptr);
  console_reset();
  if (options.door != nullptr) {
    door_start(options.door, options.ballots != nullptr || upload_settings.ballot_dir[0] != '\0');
  } else {
    terminal_start();
  }
}
