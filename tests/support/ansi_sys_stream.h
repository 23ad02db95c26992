// Whether a byte stream keeps to what DOS's ANSI.SYS understood: code page
// 437 glyphs, CR, LF, BS and BEL, and the sequences cursor position and
// moves, save and restore, erase display and line, SGR 0, 1, 5, 30-37 and
// 40-47, the line-wrap mode 7 as ESC [ = 7 h or l, and the cursor position
// request ESC [ 6 n. A LF only after a
// CR: callers' terminals differ on whether a bare one returns the cursor
// to column 1.
#pragma once

#include <string>
#include <string_view>

// Empty when the stream keeps to the set; otherwise what broke it first,
// at which byte.
inline std::string ansi_sys_violation(std::string_view s) {
  auto fail = [&](std::size_t at, const std::string& what) {
    return "byte " + std::to_string(at) + ": " + what;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '\n' && (i == 0 || s[i - 1] != '\r')) return fail(i, "a LF without a CR before it");
    if (b >= 0x20 || b == '\r' || b == '\n' || b == '\b' || b == '\a') continue;
    if (b != 0x1B) return fail(i, "control byte " + std::to_string(b));
    if (i + 1 >= s.size() || s[i + 1] != '[') return fail(i, "ESC not followed by [");
    std::size_t j = i + 2;
    const bool equals = j < s.size() && s[j] == '=';
    if (equals) ++j;
    std::string params;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) params += s[j++];
    if (j >= s.size()) return fail(i, "cut-off sequence");
    const char final_byte = s[j];
    const std::string seq(s.substr(i, j - i + 1));
    const std::string shown = "ESC" + seq.substr(1);
    if (equals) {
      if (params != "7" || (final_byte != 'h' && final_byte != 'l'))
        return fail(i, "mode " + shown);
    } else if (final_byte == 'm') {
      std::size_t p = 0;
      while (p <= params.size()) {
        const std::size_t q = params.find(';', p);
        const std::string n = params.substr(p, q == std::string::npos ? std::string::npos : q - p);
        const int v = n.empty() ? 0 : std::stoi(n);
        if (!(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47)))
          return fail(i, "SGR " + std::to_string(v) + " in " + shown);
        if (q == std::string::npos) break;
        p = q + 1;
      }
    } else if (final_byte == 'n') {
      if (params != "6") return fail(i, "status request " + shown);
    } else if (final_byte == 'J') {
      if (params != "2") return fail(i, "erase " + shown);
    } else if (std::string_view("HfABCDKsu").find(final_byte) == std::string_view::npos) {
      return fail(i, "sequence " + shown);
    }
    i = j;
  }
  return "";
}
