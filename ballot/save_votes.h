// Writes the ten category records to the ballot file named by Name.
#pragma once

#include "ballot/vote_struct.h"

// The file is the magic "MIRQ" and the records in argument order, 4054
// bytes, replacing any earlier file of that name only once it is complete
// and on the disk. Tells the voter how it went and waits for a key; after a
// failure R (or r) tries again, any other key gives up. How it ended is
// left in save_outcome.
void SaveVotes(const VoteStruct* vga, const VoteStruct* rip, const VoteStruct* lit,
               const VoteStruct* asc, const VoteStruct* jerk, const VoteStruct* stud,
               const VoteStruct* ansi1, const VoteStruct* ansi2, const VoteStruct* alltime,
               const VoteStruct* bots);
