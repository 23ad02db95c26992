/*
 * Judges a receipt against its ballot by splitting the text into key and value slices, then
 * running checks that build on one another: line form, required keys, times, hex digits and last
 * the checksum. The first failure ends the run and its text, written into the caller's buffer, is
 * the result. Lookups of a single key use the same splitter, and the time check also yields the
 * seconds. Nothing is copied out of the receipt, so its text must outlive any slice taken from it.
 */
#include "spool/receipt_check.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "console/cp437.h"
#include "spool/receipt_keys.h"
#include "spool/sha256.h"

namespace {

constexpr char SEPARATOR[] = " = ";
constexpr std::size_t SEPARATOR_LENGTH = sizeof SEPARATOR - 1;
constexpr std::size_t HEX_LENGTH = SHA256_HEX_SIZE - 1;
// No receipt the spool writes comes near this many lines.
constexpr int LINES_MAX = 64;

// Slices into the receipt text without a NUL of their own, so each pointer is of use only with its
// length.
struct Line {
  const char* key;
  std::size_t key_length;
  const char* value;
  std::size_t value_length;
};

bool key_is(const Line& l, const char* key) {
  // Comparing lengths first keeps "sha" from matching "sha256" and keeps memcmp inside both
  // strings.
  return std::strlen(key) == l.key_length && std::memcmp(key, l.key, l.key_length) == 0;
}

bool lower_hex(const char* s, std::size_t n) {
  if (n != HEX_LENGTH) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  return true;
}

// A value the spool's writer could have written: UTF-8, no control
// character (receipt.cpp makes each one "?").
bool clean_text(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    // Starting at -1 makes a sequence the decoder leaves unset fail the same test as a control
    // character.
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(s + i), n - i, &u);
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return false;
  }
  return true;
}

// Splits the text into lines; the reason for the first that is not a
// "key = value" line ending in LF, or nullptr.
const char* split_lines(const char* text, std::size_t length, Line lines[LINES_MAX], int* count,
                        char reason[RECEIPT_REASON_MAX]) {
  *count = 0;
  for (std::size_t pos = 0; pos < length;) {
    const int line_no = *count + 1;
    // Tested before the line is stored, so a 65th line is refused instead of written past the
    // array.
    if (*count == LINES_MAX) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "more than %d lines", LINES_MAX);
      return reason;
    }
    const char* line = text + pos;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', length - pos));
    if (end == nullptr) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "line %d: cut off, no line feed", line_no);
      return reason;
    }
    const std::size_t n = static_cast<std::size_t>(end - line);
    pos += n + 1;
    const char* sep = nullptr;
    // The first separator wins: "a = b = c" has the key "a" and the value "b = c". Adding to i,
    // not subtracting from n, keeps lines shorter than the separator from wrapping round.
    for (std::size_t i = 0; i + SEPARATOR_LENGTH <= n && sep == nullptr; ++i)
      if (std::memcmp(line + i, SEPARATOR, SEPARATOR_LENGTH) == 0) sep = line + i;
    if (sep == nullptr || sep == line) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "line %d: not \"key = value\"", line_no);
      return reason;
    }
    // Counted before the remaining checks, so a line refused for its characters or as a duplicate
    // is still in the array when receipt_find searches it.
    Line& l = lines[(*count)++];
    l.key = line;
    l.key_length = static_cast<std::size_t>(sep - line);
    l.value = sep + SEPARATOR_LENGTH;
    // For "node = 2" this is 8 - 4 - 3 = 1; a line ending right after the separator gives 0.
    l.value_length = n - l.key_length - SEPARATOR_LENGTH;
    if (!clean_text(line, n)) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "line %d: a control character or bad UTF-8",
                    line_no);
      return reason;
    }
    for (int k = 0; k + 1 < *count; ++k)
      if (lines[k].key_length == l.key_length &&
          std::memcmp(lines[k].key, l.key, l.key_length) == 0) {
        std::snprintf(reason, RECEIPT_REASON_MAX, "line %d: \"%.*s\" given twice", line_no,
                      static_cast<int>(l.key_length), l.key);
        return reason;
      }
  }
  return nullptr;
}

const Line* find(const Line lines[], int count, const char* key) {
  for (int k = 0; k < count; ++k)
    if (key_is(lines[k], key)) return &lines[k];
  return nullptr;
}

}  // namespace

const char* receipt_fault(const char* receipt, std::size_t receipt_length,
                          const unsigned char* ballot, std::size_t ballot_length,
                          char reason[RECEIPT_REASON_MAX]) {
  Line lines[LINES_MAX];
  int count = 0;
  if (const char* fault = split_lines(receipt, receipt_length, lines, &count, reason)) return fault;
  // Must come before the checks below, which use the lines for started, ended and sha256 without
  // testing for nullptr.
  for (const char* key : receipt_key::REQUIRED) {
    const Line* l = find(lines, count, key);
    if (l == nullptr || l->value_length == 0) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "incomplete, no %s", key);
      return reason;
    }
  }
  for (const char* key : {receipt_key::STARTED, receipt_key::ENDED}) {
    const Line* l = find(lines, count, key);
    long long seconds = 0;
    if (!receipt_time(l->value, l->value_length, &seconds)) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "%s is not a UTC time like 2027-07-14T20:15:03Z",
                    key);
      return reason;
    }
  }
  for (const char* key : {receipt_key::SHA256, receipt_key::VOTE_KEY}) {
    const Line* l = find(lines, count, key);
    // vote_key is optional, so a missing line passes here, but one that is present and empty fails
    // on its length.
    if (l != nullptr && !lower_hex(l->value, l->value_length)) {
      std::snprintf(reason, RECEIPT_REASON_MAX, "%s is not %zu lower-case hex digits", key,
                    HEX_LENGTH);
      return reason;
    }
  }
  unsigned char digest[SHA256_SIZE];
  sha256(ballot, ballot_length, digest);
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  // The value has no NUL, so memcmp reads a fixed 64 bytes; the hex check above has made sure they
  // are there.
  if (std::memcmp(hex, find(lines, count, receipt_key::SHA256)->value, HEX_LENGTH) != 0) {
    std::snprintf(reason, RECEIPT_REASON_MAX, "checksum does not match the ballot");
    return reason;
  }
  return nullptr;
}

const char* receipt_find(const char* receipt, std::size_t receipt_length, const char* key,
                         std::size_t* value_length) {
  Line lines[LINES_MAX];
  int count = 0;
  char reason[RECEIPT_REASON_MAX];
  // The result is ignored on purpose of the search: after a fault, the lines stored up to that
  // point are still looked through.
  split_lines(receipt, receipt_length, lines, &count, reason);
  const Line* l = find(lines, count, key);
  if (l == nullptr) return nullptr;
  *value_length = l->value_length;
  return l->value;
}

bool receipt_time(const char* value, std::size_t length, long long* seconds) {
  // "YYYY-MM-DDTHH:MM:SSZ": a digit wherever the pattern has 'd'.
  constexpr char PATTERN[] = "dddd-dd-ddTdd:dd:ddZ";
  if (length != sizeof PATTERN - 1) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (PATTERN[i] == 'd' ? value[i] < '0' || value[i] > '9' : value[i] != PATTERN[i]) return false;
  auto number = [&](std::size_t at, std::size_t n) {
    long long v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (value[i] - '0');
    return v;
  };
  const long long y = number(0, 4), m = number(5, 2), d = number(8, 2);
  const long long hh = number(11, 2), mm = number(14, 2), ss = number(17, 2);
  constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes DAYS. February passes with 29 here and is settled by the
  // leap year test below. Second 60 is let through for leap seconds and counts as the first second
  // of the next minute.
  if (m < 1 || m > 12 || d < 1 || d > DAYS[m - 1] || hh > 23 || mm > 59 || ss > 60) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return false;
  // Days from the civil date (Howard Hinnant's algorithm), no time zone.
  const long long yy = y - (m <= 2);
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before. An era is 400 years, or 146097 days.
  const long long era = yy / 400;
  const long long yoe = yy - era * 400;
  // For 2027-07-14, July is month 4 from March: (153 * 4 + 2) / 5 = 122 days before it, and 122 +
  // 14 - 1 = 135.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes 1970-01-01 day 0. The same date has era 5 and doe 27 * 365 + 6 - 0 +
  // 135 = 9996, so days is 730485 + 9996 - 719468 = 21013.
  const long long days = era * 146097 + doe - 719468;
  *seconds = days * 86400 + hh * 3600 + mm * 60 + ss;
  return true;
}
