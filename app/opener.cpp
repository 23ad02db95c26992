/*
 * Shows the title and introduction, the vote key page when keys are required, then reads the
 * handle into Name and puts it through the file name rule.
 */
#include "app/screen_page.h"
#include "app/stages.h"
#include "app/vote_key_page.h"
#include "ballot/n_to_fname.h"
#include "ballot/name.h"
#include "console/conio.h"
#include "editor/string_in.h"
#include "keys/key_table.h"
#include "screen/color_prn.h"
#include "screen/images.h"
#include "screen/q_write.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"

void Opener() {
  _setcursortype(NOCURSOR);
  screen_page(OPEN, 23);
  screen_page(INTRO, 23);
  if (vote_keys_required()) vote_key_page();
  clrscr();
  _setcursortype(NORMALCURSOR);
  gotoxy(32, 12);
  color_prn("|15En|06te|08r your handle: ");
  // gotoxy takes the column first and counts from 1: column 35, row 13.
  gotoxy(35, 13);
  q_write("[.........]", 12, 33, 8);
  string_in(Name, HANDLE_LENGTH, '.');
  // The name rule rewrites Name below; the receipt keeps it as typed.
  receipt_set_cp437(receipt_key::HANDLE, Name, HANDLE_LENGTH);
  _setcursortype(NOCURSOR);
  n_to_fname(Name);
}
