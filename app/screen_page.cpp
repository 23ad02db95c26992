/*
 * Unpacks a picture straight to screenaddr, then writes the prompt over it and waits for a key.
 */
#include "app/screen_page.h"

#include <cstdint>

#include "console/conio.h"
#include "console/video.h"
#include "screen/q_write.h"
#include "screen/uncrunch.h"

void paint_screen(const unsigned char* image, std::size_t length) {
  clrscr();
  // The length is narrowed to 16 bits, so an image may have at most 65535 bytes.
  uncrunch(image, screenaddr, static_cast<std::uint16_t>(length));
}

void screen_page(const unsigned char* image, std::size_t length, int prompt_row) {
  paint_screen(image, length);
  q_write(PROMPT_TEXT, static_cast<signed char>(prompt_row), PROMPT_COLUMN, PROMPT_ATTR);
  getch();
}
