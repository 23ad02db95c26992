// The ballot file's layout: the one place the writer, the tally's reader
// and the tests take it from.
//
// The magic, then ten records of five answers each. An answer is text of
// at most ANSWER_TEXT_MAX bytes (the form types no more than 31), each
// byte 0x20 or above, then a NUL and zero bytes to the answer's end.
#pragma once

#include "ballot/vote_struct.h"

constexpr char BALLOT_MAGIC[4] = {'M', 'I', 'R', 'Q'};
constexpr int BALLOT_MAGIC_SIZE = sizeof BALLOT_MAGIC;

constexpr int BALLOT_ANSWER_SIZE = VOTE_FIELD_SIZE;
constexpr int BALLOT_ANSWER_TEXT_MAX = BALLOT_ANSWER_SIZE - 1;
constexpr int BALLOT_PLACES_PER_RECORD = 5;
constexpr int BALLOT_RECORD_SIZE = sizeof(VoteStruct);

// The records in file order.
enum BallotRecord {
  REC_VGA,
  REC_RIP,
  REC_LIT,
  REC_ASC,
  REC_JERK,
  REC_STUD,
  REC_ANSI1,
  REC_ANSI2,
  REC_ALLTIME,
  REC_BOTS,
  BALLOT_RECORD_COUNT
};

constexpr const char* BALLOT_RECORD_NAMES[BALLOT_RECORD_COUNT] = {
    "vga", "rip", "lit", "asc", "jerk", "stud", "ansi1", "ansi2", "alltime", "bots",
};

constexpr int BALLOT_FILE_SIZE = BALLOT_MAGIC_SIZE + BALLOT_RECORD_COUNT * BALLOT_RECORD_SIZE;

// Where a record's answer for a place (0 first) starts in the file.
constexpr int ballot_answer_offset(int record, int place) {
  return BALLOT_MAGIC_SIZE + record * BALLOT_RECORD_SIZE + place * BALLOT_ANSWER_SIZE;
}

static_assert(BALLOT_RECORD_SIZE == BALLOT_PLACES_PER_RECORD * BALLOT_ANSWER_SIZE);
static_assert(BALLOT_FILE_SIZE == 4054);
static_assert(ballot_answer_offset(REC_BOTS, 0) == 3649);
