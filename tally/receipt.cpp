/*
 * Looks up values in a receipt's text and works out where a ballot's receipt lies.
 */
#include "tally/receipt.h"

#include "spool/receipt_check.h"

std::string receipt_value(const std::string& receipt, const char* key) {
  std::size_t length = 0;
  const char* v = receipt_find(receipt.data(), receipt.size(), key, &length);
  return v == nullptr ? std::string() : std::string(v, length);
}

std::string receipt_path(const std::string& ballot_path) {
  const std::size_t slash = ballot_path.rfind('/');
  const std::size_t dot = ballot_path.rfind('.');
  // A dot in a folder's name is no extension: "a.b/VOTE" gives "a.b/VOTE.txt", not "a.txt".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? ballot_path.substr(0, dot) : ballot_path) + ".txt";
}
