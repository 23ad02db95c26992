// Receipts beside one ballot and what the spool's check says of each: the
// one table both the spool's tests and the tally's run, so the two read a
// receipt alike.
#pragma once

#include <string>
#include <vector>

#include "spool/sha256.h"

// Builds receipt texts around one ballot's SHA-256 and pairs each with the exact fault text
// expected, or nullptr where the receipt is accepted. The texts are joined from a few shared
// pieces, so a case differs from the complete receipt only in the piece it leaves out, alters or
// adds. The expected line numbers follow from the order and length of those pieces, so a line
// added to one of them moves the numbers too.
struct ReceiptCase {
  const char* what;
  std::string receipt;
  const char* fault;  // receipt_fault's reason, or nullptr: the ballot counts
};

inline std::string sha256_hex_of(const std::string& bytes) {
  unsigned char digest[SHA256_SIZE];
  sha256(bytes.data(), bytes.size(), digest);
  // Must hold the digits and a closing NUL: the return below builds the string by reading up to
  // that NUL.
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  return hex;
}

// The cases for `ballot`, whose receipts are written as the spool writes
// them but for the one fault each case names.
inline std::vector<ReceiptCase> receipt_cases(const std::string& ballot) {
  const std::string sha = sha256_hex_of(ballot);
  // Same digest with only a to f raised, so the letter case is all that can be faulted. It serves
  // both the checksum case and the vote key case.
  std::string upper = sha;
  for (char& c : upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // Four lines. The handle stays first because one case drops everything up to the first line
  // feed, and started stays last because another cuts the text where that word begins.
  const std::string head =
      "handle = joe\nfile_name = joe.DAT\nremote = 198.51.100.7\nstarted = 2027-07-14T20:10:00Z\n";
  const std::string ended = "ended = 2027-07-14T20:15:03Z\n";
  const std::string version = "version = 0.9.0\n";
  const std::string tail = ended + version + "sha256 = " + sha + "\n";
  const std::string body = head + tail;
  return {
      {"complete", body, nullptr},
      {"without a handle, none was typed", body.substr(body.find('\n') + 1), nullptr},
      {"with a vote key", head + "vote_key = " + sha256_hex_of("K7QX-M2PA") + "\n" + tail, nullptr},
      {"the last line feed cut off", body.substr(0, body.size() - 1),
       "line 7: cut off, no line feed"},
      {"no blanks around =", head + ended + version + "sha256=" + sha + "\n",
       "line 7: not \"key = value\""},
      {"an upper-case checksum", head + ended + version + "sha256 = " + upper + "\n",
       "sha256 is not 64 lower-case hex digits"},
      {"a checksum one digit short", head + ended + version + "sha256 = " + sha.substr(1) + "\n",
       "sha256 is not 64 lower-case hex digits"},
      {"another ballot's checksum",
       head + ended + version + "sha256 = " + sha256_hex_of(ballot + "x") + "\n",
       "checksum does not match the ballot"},
      {"no version", head + ended + "sha256 = " + sha + "\n", "incomplete, no version"},
      {"an empty started", head.substr(0, head.find("started")) + "started = \n" + tail,
       "incomplete, no started"},
      {"an unreadable ended", head + "ended = yesterday\n" + version + "sha256 = " + sha + "\n",
       "ended is not a UTC time like 2027-07-14T20:15:03Z"},
      {"an ended with a fraction of a second",
       head + "ended = 2027-07-14T20:15:03.5Z\n" + version + "sha256 = " + sha + "\n",
       "ended is not a UTC time like 2027-07-14T20:15:03Z"},
      {"an ended on the 30th of February",
       head + "ended = 2027-02-30T20:15:03Z\n" + version + "sha256 = " + sha + "\n",
       "ended is not a UTC time like 2027-07-14T20:15:03Z"},
      {"the checksum twice", body + "sha256 = " + sha + "\n", "line 8: \"sha256\" given twice"},
      {"the handle twice", body + "handle = ann\n", "line 8: \"handle\" given twice"},
      {"a line that is no key = value", head + "garbage\n" + tail, "line 5: not \"key = value\""},
      {"CR LF line ends",
       head.substr(0, head.find('\n')) + "\r\n" + body.substr(body.find('\n') + 1),
       "line 1: a control character or bad UTF-8"},
      {"an upper-case vote key", head + "vote_key = " + upper + "\n" + tail,
       "vote_key is not 64 lower-case hex digits"},
      {"empty", "", "incomplete, no file_name"},
  };
}
