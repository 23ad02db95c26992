/*
 * Cuts the text into lines, checks each one, comments included, for bad characters, and hands the
 * trimmed key and value to the caller's function. Both are views into the caller's text, so
 * whatever must outlast that text has to be copied.
 */
#include "tally/key_value.h"

#include "console/cp437.h"

namespace {

// Why a line can't be taken as text, or nullptr. Control characters
// would reach the outputs, terminals included.
const char* text_fault(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(s.data() + i), s.size() - i, &u);
    if (u < 0) return "not valid UTF-8";
    if ((u < 0x20 && u != '\t') || (u >= 0x7F && u < 0xA0)) return "holds a control character";
  }
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool parse_key_values(
    std::string_view text,
    const std::function<bool(int line_no, std::string_view key, std::string_view value)>& line,
    std::string* error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t end = text.find('\n');
    std::string_view l = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Removed before text_fault runs, which would refuse the CR as a control character.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (const char* fault = text_fault(l)) {
      *error = std::to_string(line_no) + ": " + fault;
      return false;
    }
    const std::string_view t = trim_blanks(l);
    if (t.empty() || t.front() == '#') continue;
    // "a = b = c" gives the key "a" and the value "b = c".
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      *error = std::to_string(line_no) + ": expected \"key = value\"";
      return false;
    }
    // An empty key or value is passed on as it is; the callback decides whether to take it.
    if (!line(line_no, trim_blanks(t.substr(0, eq)), trim_blanks(t.substr(eq + 1)))) return false;
  }
  return true;
}
