// Names as voters typed them (code page 437) and as the outputs show them
// (UTF-8), and the one folding under which two spellings are the same.
#pragma once

#include <string>
#include <string_view>

// The glyphs of code page 437 bytes, as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// UTF-8 text in code page 437, `fallback` for a character it has no glyph
// for (or for bad UTF-8).
std::string utf8_to_cp437(std::string_view utf8, char fallback = '?');

// The number of characters in UTF-8 text: its width in the fixed-width
// outputs, since every glyph here takes one cell.
std::size_t utf8_length(std::string_view utf8);

// UTF-8 text without the blanks at either end: spaces, tabs and the
// no-break space (code page 437's 0xFF, typed as Alt+255), which looks
// the same on the screen.
std::string_view trim_name(std::string_view utf8);

// The key two spellings share when they differ only in letter case or in
// blanks at either end: lower case, trimmed. UTF-8 in and out.
std::string fold_name(std::string_view utf8);
