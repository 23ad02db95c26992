/*
 * Turns raw bytes into bounded, NUL-terminated printable text in a single pass.
 */
#include "common/shown_text.h"

#include <cstdio>

void show_text(const char* text, std::size_t length, char* out) {
  if (length > SHOWN_TEXT_MAX) length = SHOWN_TEXT_MAX;
  char* o = out;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      *o++ = static_cast<char>(c);
    } else {
      // Size 5 includes snprintf's NUL, which the next byte or the final terminator overwrites.
      std::snprintf(o, 5, "\\x%02X", c);
      o += 4;
    }
  }
  *o = '\0';
}
