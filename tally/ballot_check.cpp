/*
 * Checks a ballot's raw bytes from the outside in (size, magic, then each answer field) and
 * reports the first break through fail. ballot_answer depends on that pass: it searches for the
 * NUL without a bound of its own.
 */
#include "tally/ballot_check.h"

#include <cstdio>
#include <cstring>

#include "ballot/ballot_format.h"

namespace {

std::string where(int record, int place) {
  return std::string(BALLOT_RECORD_NAMES[record]) + " answer " + std::to_string(place + 1);
}

bool fail(BallotFault* fault, long long offset, std::string reason) {
  fault->offset = offset;
  fault->reason = std::move(reason);
  return false;
}

std::string byte_hex(unsigned char b) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", b);
  return s;
}

}  // namespace

bool check_ballot(const unsigned char* data, std::size_t size, BallotFault* fault) {
  // The size must be settled first, because every later read goes by a fixed offset. The fault's
  // offset is where a short file ends or where a long one's surplus begins.
  if (size != BALLOT_FILE_SIZE)
    return fail(fault, static_cast<long long>(size < BALLOT_FILE_SIZE ? size : BALLOT_FILE_SIZE),
                (size < BALLOT_FILE_SIZE ? "too short: " : "too long: ") + std::to_string(size) +
                    " bytes, a ballot is " + std::to_string(BALLOT_FILE_SIZE));
  if (std::memcmp(data, BALLOT_MAGIC, BALLOT_MAGIC_SIZE) != 0)
    return fail(fault, 0, "not a ballot: no MIRQ magic");
  for (int r = 0; r < BALLOT_RECORD_COUNT; ++r)
    for (int p = 0; p < BALLOT_PLACES_PER_RECORD; ++p) {
      const int start = ballot_answer_offset(r, p);
      const unsigned char* a = data + start;
      int n = 0;
      while (n < BALLOT_ANSWER_SIZE && a[n] != 0) {
        // Bytes from 0x80 up pass, as the text is CP437.
        if (a[n] < 0x20)
          return fail(fault, start + n,
                      where(r, p) + ": control byte " + byte_hex(a[n]) + " in the text");
        ++n;
      }
      if (n == BALLOT_ANSWER_SIZE)
        return fail(
            fault, start + BALLOT_ANSWER_TEXT_MAX,
            where(r, p) + ": no NUL within " + std::to_string(BALLOT_ANSWER_SIZE) + " bytes");
      // For "joe" n is 3, so the bytes from 4 to the field's end must be zero.
      for (int i = n + 1; i < BALLOT_ANSWER_SIZE; ++i)
        if (a[i] != 0)
          return fail(fault, start + i,
                      where(r, p) + ": byte " + byte_hex(a[i]) + " after the text's NUL");
    }
  return true;
}

std::string_view ballot_answer(const unsigned char* data, int record, int place) {
  const char* a = reinterpret_cast<const char*>(data + ballot_answer_offset(record, place));
  return std::string_view(a, std::strlen(a));
}
