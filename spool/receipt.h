// The receipt of the ballot being cast: the values gathered during the run
// (the handle, the caller's origin, the times, the checksum) and the text
// of the receipt file written beside the ballot in the spool.
#pragma once

#include <cstddef>

// Longest value, in UTF-8 bytes.
constexpr std::size_t RECEIPT_VALUE_MAX = 255;
// Room for every key's line at its longest.
constexpr std::size_t RECEIPT_TEXT_MAX = 4096;

// Sets a value from UTF-8 text (a key of receipt_keys.h). A control
// character or a byte that is not UTF-8 becomes "?", so no value can
// start a line of its own; a value is cut to RECEIPT_VALUE_MAX on a
// character's boundary. An empty value is left out of the file. False for
// an unknown key.
bool receipt_set(const char* key, const char* utf8);

// The same from code page 437 bytes (a handle, a board's alias).
bool receipt_set_cp437(const char* key, const unsigned char* text, std::size_t length);

// The value now held for key; "" when absent or unknown.
const char* receipt_get(const char* key);

// Clears every value.
void receipt_clear();

// The receipt file's text: "key = value" lines in the keys' order, each
// ending in LF. Returns its length.
std::size_t receipt_format(char out[RECEIPT_TEXT_MAX]);
