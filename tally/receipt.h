// A spool receipt: who cast the ballot beside it, and its checksum.
#pragma once

#include <map>
#include <string>
#include <string_view>

struct Receipt {
  std::map<std::string, std::string, std::less<>> values;  // by key, as the file spells them

  const std::string* get(std::string_view key) const {
    const auto it = values.find(key);
    return it == values.end() || it->second.empty() ? nullptr : &it->second;
  }
};

// The longest receipt read: far more than its dozen keys need.
constexpr std::size_t RECEIPT_MAX = 16 * 1024;

// False with "LINE: reason" in *error for a line it can't take or a key
// given twice.
bool parse_receipt(std::string_view text, Receipt* r, std::string* error);

// The first key a complete receipt must have and this one lacks, or
// nullptr when it is complete.
const char* receipt_missing(const Receipt& r);

// The path of the receipt for a ballot: the same stem, ".txt".
std::string receipt_path(const std::string& ballot_path);
