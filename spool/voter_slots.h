// The cap on voters at once, across processes and hosts sharing a spool:
// slot files ".slot.0" to ".slot.N-1", each held by one running ballot
// with an exclusive flock (which NFS carries as a lock on the server).
// A lock ends with its process, however it ends, so no slot is ever lost.
#pragma once

// What a caller past the cap is told, by the ballot and by the web bridge.
constexpr char BALLOT_BOX_BUSY[] = "the ballot box is busy, try again in a minute";

enum SlotResult { SLOT_TAKEN, SLOT_ALL_BUSY, SLOT_FAILED };

// Slot files passed over as not to be trusted, at most, before the take
// gives up.
constexpr int SLOTS_PASSED_OVER_MAX = 64;

// Takes a free slot of `count` in the directory dir; *fd then holds the
// lock until it is closed (or the process ends). SLOT_FAILED (errno set)
// when a slot file can't be opened. A slot file is trusted only when it
// is a regular file with one link, owned by the directory's owner: any
// other (planted where others may write) is left alone, named through
// `passed_over`, and the next number stands in for it.
SlotResult voter_slot_take(int dir, int count, int* fd, void (*passed_over)(const char* name));
