/*
 * Reads the receipt that lies beside a ballot: receipt_path finds it, parse_receipt fills the map,
 * and receipt_missing then checks that map for completeness.
 */
#include "tally/receipt.h"

#include "spool/receipt_keys.h"
#include "tally/key_value.h"

bool parse_receipt(std::string_view text, Receipt* r, std::string* error) {
  r->values.clear();
  return parse_key_values(
      text,
      [&](int line_no, std::string_view key, std::string_view value) {
        // emplace leaves an existing key alone and says so in second, which is how a repeated key
        // is noticed.
        if (!r->values.emplace(std::string(key), std::string(value)).second) {
          *error = std::to_string(line_no) + ": \"" + std::string(key) + "\" given twice";
          return false;
        }
        return true;
      },
      error);
}

const char* receipt_missing(const Receipt& r) {
  // The handle is left out when the voter typed none (the ballot is then
  // ".DAT"), so a complete receipt may lack it.
  static constexpr const char* REQUIRED[] = {
      receipt_key::FILE_NAME, receipt_key::STARTED, receipt_key::ENDED,
      receipt_key::VERSION,   receipt_key::SHA256,
  };
  // get gives nullptr for an empty value too, so a key with nothing after it counts as missing.
  for (const char* k : REQUIRED)
    if (r.get(k) == nullptr) return k;
  return nullptr;
}

std::string receipt_path(const std::string& ballot_path) {
  const std::size_t slash = ballot_path.rfind('/');
  const std::size_t dot = ballot_path.rfind('.');
  // A dot in a folder name is no extension: "v1.2/BOB" becomes "v1.2/BOB.txt".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? ballot_path.substr(0, dot) : ballot_path) + ".txt";
}
