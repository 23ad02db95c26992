#include "app/screen_page.h"
#include "app/stages.h"
#include "console/conio.h"
#include "console/pc_keys.h"
#include "console/video.h"
#include "screen/images.h"
#include "screen/uncrunch.h"

namespace {

using namespace pc_key;

// The page each extended key leads to; 0 where the key does nothing.
struct PageKey {
  int code;
  int leads_to;
};
constexpr PageKey PAGE_KEYS[] = {
    {PGUP, 1}, {UP, 1}, {HOME, 1}, {LEFT, 1}, {PGDN, 2}, {DOWN, 2}, {END, 2}, {RIGHT, 2},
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
