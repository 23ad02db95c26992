// Text from outside (a settings key, a command-line argument) repeated in
// an error line, which may reach a voter's terminal.
#pragma once

#include <cstddef>

// How much of the text is repeated, and the room that takes with every
// byte written as \xNN.
constexpr std::size_t SHOWN_TEXT_MAX = 40;
constexpr std::size_t SHOWN_TEXT_SIZE = 4 * SHOWN_TEXT_MAX + 1;

// Copies up to SHOWN_TEXT_MAX bytes of text into out, each byte outside
// printable ASCII as \xNN, so no escape sequence reaches the terminal.
void show_text(const char* text, std::size_t length, char* out);
