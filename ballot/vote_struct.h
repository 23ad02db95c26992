// The answers of one category: five ranked names, first choice first.
#pragma once

#include <cstddef>

constexpr int VOTE_FIELD_SIZE = 81;

// Each field is NUL-terminated byte text with zero bytes behind it; the
// record goes to the ballot file byte for byte, so its layout is fixed.
struct VoteStruct {
  unsigned char A[VOTE_FIELD_SIZE];
  unsigned char B[VOTE_FIELD_SIZE];
  unsigned char C[VOTE_FIELD_SIZE];
  unsigned char D[VOTE_FIELD_SIZE];
  unsigned char E[VOTE_FIELD_SIZE];
};

static_assert(sizeof(VoteStruct) == 405);
static_assert(offsetof(VoteStruct, B) == 81);
static_assert(offsetof(VoteStruct, E) == 324);
