/*
 * Runs the four stages in order; the status depends only on whether the ballot was saved.
 */
#include "app/stages.h"
#include "ballot/save_outcome.h"
#include "common/exit_status.h"
#include "console/conio.h"
#include "screen/screen_type.h"

int run_stages() {
  directvideo = 1;
  screen_type();
  Opener();
  Topics();
  Vote();
  CloseScr();
  return save_outcome.result == SaveResult::SAVED ? EXIT_BALLOT_DONE : EXIT_BALLOT_NOT_WRITTEN;
}
