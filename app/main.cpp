/*
 * Runs the program end to end, loading the options first because start_up reads them.
 */
#include "app/options.h"
#include "app/stages.h"
#include "app/start_up.h"
#include "console/closing_wait.h"
#include "door/door_start.h"

int main(int argc, char** argv) {
  load_options(argc, argv);
  start_up();
  const int status = run_stages();
  door_hold_notice(status);
  closing_wait();
  return status;
}
