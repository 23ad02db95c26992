// Code page 437: the glyph of every byte, as Unicode, and the way back.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph a PC shows for byte b, 0x00-0x1F
// and 0x7F included (0x00 shows as a blank).
char32_t cp437_to_unicode(unsigned char b);

// The byte whose glyph is code point u, or -1 if code page 437 has none.
// U+0020 gives 0x20 (never 0x00), U+00A0 gives 0xFF.
int unicode_to_cp437(char32_t u);

// Writes u as UTF-8 into out (room for 4 bytes); returns the byte count.
std::size_t utf8_encode(char32_t u, char* out);

// Decodes one UTF-8 character from s[0..len). Returns the number of bytes
// taken (at least 1 when len > 0) and stores the code point, or -1 in *u
// for a malformed or incomplete sequence.
std::size_t utf8_decode(const unsigned char* s, std::size_t len, long* u);
