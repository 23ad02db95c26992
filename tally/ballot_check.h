// Whether bytes are a ballot file the count can trust, and its answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where a file first breaks the layout, and how.
struct BallotFault {
  long long offset;
  std::string reason;
};

// True when `data` is a whole, well-formed ballot: the size, the magic,
// and every answer a text of printable bytes ended by a NUL with zero
// bytes behind it. Otherwise fills *fault with the first fault found.
bool check_ballot(const unsigned char* data, std::size_t size, BallotFault* fault);

// The text of one answer of a checked ballot: record (a BallotRecord),
// place 0-4 within it. Empty for an empty answer.
std::string_view ballot_answer(const unsigned char* data, int record, int place);
