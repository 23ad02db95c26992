#include "app/start_up.h"

#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/terminal.h"
#include "door/door_start.h"

void start_up(const char* door_file) {
  // A bad settings file stops the run before the screen is touched.
  load_upload_settings();
  console_reset();
  if (door_file != nullptr) {
    door_start(door_file);
  } else {
    terminal_start();
  }
}
