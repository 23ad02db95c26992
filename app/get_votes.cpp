/*
 * Walks the line editor down one column of a form, each field's text going straight into its array
 * in the caller's record.
 */
#include "app/get_votes.h"

#include "app/ballot_form.h"
#include "console/conio.h"
#include "editor/string_in.h"

void GetVotes(VoteStruct* InVote, int mode) {
  if (mode != 1 && mode != 2) return;
  unsigned char* const fields[] = {InVote->A, InVote->B, InVote->C, InVote->D, InVote->E};
  const int column = mode == 1 ? FORM_LEFT_COLUMN : FORM_RIGHT_COLUMN;
  for (int i = 0; i < FORM_FIELDS; ++i) {
    // The five fields take rows 7 to 11.
    gotoxy(column, FORM_FIRST_ROW + i);
    string_in(fields[i], FORM_FIELD_LENGTH, FORM_EMPTY_CELL);
  }
}
