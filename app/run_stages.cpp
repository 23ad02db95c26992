/*
 * Readies the screen, takes the voter through the four stages and derives the exit status from the
 * save outcome.
 */
#include "app/exit_status.h"
#include "app/stages.h"
#include "console/conio.h"
#include "screen/screen_type.h"

int run_stages() {
  directvideo = 1;
  screen_type();
  Opener();
  Topics();
  Vote();
  CloseScr();
  return run_exit_status();
}
