// Fills one column of a ballot form into a category record.
#pragma once

#include "ballot/vote_struct.h"

// mode 1: the left column, mode 2: the right; any other mode does nothing.
// The five fields are edited top to bottom, each left with Enter.
void GetVotes(VoteStruct* InVote, int mode);
