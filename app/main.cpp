#include "app/exit_status.h"
#include "app/options.h"
#include "app/stages.h"
#include "app/start_up.h"
#include "console/conio.h"
#include "screen/screen_type.h"

int main(int argc, char** argv) {
  load_options(argc, argv);
  start_up();
  directvideo = 1;
  screen_type();
  Opener();
  Topics();
  Vote();
  CloseScr();
  return run_exit_status();
}
