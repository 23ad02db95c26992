#include "app/get_votes.h"

#include "console/conio.h"
#include "editor/string_in.h"

namespace {
constexpr int FIRST_ROW = 7;
constexpr int LEFT_COLUMN = 7;
constexpr int RIGHT_COLUMN = 47;
constexpr short FIELD_LENGTH = 31;
constexpr unsigned char EMPTY_CELL = 0xFA;
}  // namespace

void GetVotes(VoteStruct* InVote, int mode) {
  if (mode != 1 && mode != 2) return;
  unsigned char* const fields[] = {InVote->A, InVote->B, InVote->C, InVote->D, InVote->E};
  const int column = mode == 1 ? LEFT_COLUMN : RIGHT_COLUMN;
  for (int i = 0; i < 5; ++i) {
    gotoxy(column, FIRST_ROW + i);
    string_in(fields[i], FIELD_LENGTH, EMPTY_CELL);
  }
}
