// A spool receipt as the tally reads it: through the spool's own check
// (spool/receipt_check.h), so both read a receipt the same way.
#pragma once

#include <cstddef>
#include <string>

// The longest receipt read: far more than its dozen keys need.
constexpr std::size_t RECEIPT_MAX = 16 * 1024;

// The value of key in a complete receipt's text; "" when it is absent.
std::string receipt_value(const std::string& receipt, const char* key);

// The path of the receipt for a ballot: the same stem, ".txt".
std::string receipt_path(const std::string& ballot_path);
