// The one way a full-screen picture is shown.
#pragma once

#include <cstddef>

// The prompt of every screen page, where it stands and how it looks.
constexpr char PROMPT_TEXT[] = "Press any key...";
constexpr int PROMPT_LENGTH = sizeof PROMPT_TEXT - 1;
constexpr int PROMPT_COLUMN = 32;  // 0-based
constexpr unsigned char PROMPT_ATTR = 8;

// Clears the screen and paints the whole image.
void paint_screen(const unsigned char* image, std::size_t length);

// A painted screen, the "Press any key..." prompt at the 0-based row, and
// one key read; whatever the key, the page ends. An extended key ends it
// with its first code alone, leaving the second for the next read.
void screen_page(const unsigned char* image, std::size_t length, int prompt_row);

// Both take the image's array whole, so its size is always the length.
template <std::size_t N>
void paint_screen(const unsigned char (&image)[N]) {
  paint_screen(image, N);
}
template <std::size_t N>
void screen_page(const unsigned char (&image)[N], int prompt_row) {
  screen_page(image, N, prompt_row);
}
