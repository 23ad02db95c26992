// The "key = value" text files the tally reads: points, aliases, receipts.
//
// UTF-8 (a byte order mark is skipped), lines ended by LF or CR LF, blank
// lines and lines starting with "#" ignored, blanks around key and value
// trimmed; the key ends at the line's first "=".
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Calls `line` for each key/value line, with its 1-based number; stops at
// the first false it returns. Returns false, with "LINE: reason" in
// *error, for a line without "=" or text that is not valid UTF-8 or holds a control character (or
// when `line` returned false, which then sets *error itself).
bool parse_key_values(
    std::string_view text,
    const std::function<bool(int line_no, std::string_view key, std::string_view value)>& line,
    std::string* error);

// s without the blanks and tabs at either end.
std::string_view trim_blanks(std::string_view s);
