#include "app/screen_page.h"
#include "app/stages.h"
#include "console/conio.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"

namespace {

constexpr int ENTER = 13;
constexpr int ESC = 27;

// The page each extended key leads to; 0 where the key does nothing.
struct PageKey {
  int code;
  int leads_to;
};
constexpr PageKey PAGE_KEYS[] = {
    {73, 1},  // PgUp
    {72, 1},  // Up
    {71, 1},  // Home
    {75, 1},  // Left
    {81, 2},  // PgDn
    {80, 2},  // Down
    {79, 2},  // End
    {77, 2},  // Right
};

int page_for_key(int code) {
  for (const PageKey& k : PAGE_KEYS)
    if (k.code == code) return k.leads_to;
  return 0;
}

void show_page(int* page, int to) {
  // A key that leads to the page already shown does not repaint it.
  if (to == 0 || to == *page) return;
  clrscr();
  *page = to;
  if (to == 1) {
    uncrunch(TOPICS1, screenaddr, sizeof TOPICS1);
  } else {
    uncrunch(TOPICS2, screenaddr, sizeof TOPICS2);
  }
}

}  // namespace

void Topics() {
  _setcursortype(NOCURSOR);
  paint_screen(TOPICS1);
  int page = 1;
  for (;;) {
    signed char tmp = static_cast<signed char>(getch());
    if (tmp == ENTER) {
      if (page == 2) return;
      show_page(&page, 2);
    }
    if (tmp == 0) {
      tmp = static_cast<signed char>(getch());
      show_page(&page, page_for_key(static_cast<unsigned char>(tmp)));
    }
    if (tmp == ESC) return;
  }
}
