// What a reader of the spool takes as a cast ballot, in one place: the
// spool's own tests and the tally read a receipt through these alone.
//
// A ballot counts only when its receipt is complete: "key = value" lines,
// each ending in LF, each value UTF-8 without control characters and no
// key given twice; file_name, started, ended, version and sha256 there and
// not empty; started and ended UTC times as the spool writes them
// ("2027-07-14T20:15:03Z"); sha256 (and vote_key, when there is one)
// lower-case hex; and sha256 the checksum of the ballot file's bytes.
// Files whose names start with "." are never ballots.
#pragma once

#include <cstddef>

// Room for any reason receipt_fault gives.
constexpr std::size_t RECEIPT_REASON_MAX = 96;

// Why the receipt does not make the ballot count ("line 3: ...", "no
// ended", "checksum does not match the ballot"), written into reason,
// or nullptr when it is complete.
const char* receipt_fault(const char* receipt, std::size_t receipt_length,
                          const unsigned char* ballot, std::size_t ballot_length,
                          char reason[RECEIPT_REASON_MAX]);

inline bool receipt_complete(const char* receipt, std::size_t receipt_length,
                             const unsigned char* ballot, std::size_t ballot_length) {
  char reason[RECEIPT_REASON_MAX];
  return receipt_fault(receipt, receipt_length, ballot, ballot_length, reason) == nullptr;
}

// The value of key in a receipt's text, not NUL-ended, with its length in
// *value_length; nullptr when the key is absent. Meant for a receipt that
// receipt_fault has found complete.
const char* receipt_find(const char* receipt, std::size_t receipt_length, const char* key,
                         std::size_t* value_length);

// A UTC time as the spool writes it, "2027-07-14T20:15:03Z" and nothing
// else, as seconds since 1970; false for anything else.
bool receipt_time(const char* value, std::size_t length, long long* seconds);
