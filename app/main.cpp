#include <cstring>

#include "app/exit_status.h"
#include "app/stages.h"
#include "app/start_up.h"
#include "console/conio.h"
#include "screen/screen_type.h"

int main(int argc, char** argv) {
  start_up(argc == 3 && std::strcmp(argv[1], "--door") == 0 ? argv[2] : nullptr);
  directvideo = 1;
  screen_type();
  Opener();
  Topics();
  Vote();
  CloseScr();
  return run_exit_status();
}
