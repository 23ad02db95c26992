#include "editor/string_in.h"

#include <cstdlib>
#include <cstring>

#include "console/conio.h"
#include "console/pc_keys.h"
#include "screen/q_write.h"

namespace {

using namespace pc_key;

constexpr int STRING_SIZE = 81;

// The cursor shows the mode: solid while inserting.
constexpr int CURSOR_OF_MODE[2] = {NORMALCURSOR, SOLIDCURSOR};

// Shows the whole text again from the field's first cell, cursor unmoved.
void redraw(const unsigned char* String, short x, short y, unsigned char col) {
  q_write(reinterpret_cast<const char*>(String), static_cast<signed char>(y - 1),
          static_cast<signed char>(x - 1), col);
}

// After a character has left the text: redraw it, and blank the cell that
// its last character has just left.
void redraw_and_blank(const unsigned char* String, short x, short y, short eos, unsigned char col,
                      unsigned char BSChar) {
  redraw(String, x, y, col);
  gotoxy(x + eos, y);
  putch(BSChar);
}

}  // namespace

short string_in(unsigned char* stringin, short MaxLen, unsigned char BSChar) {
  unsigned char String[STRING_SIZE];
  unsigned char done = 0;
  const short x = static_cast<short>(wherex());
  const short y = static_cast<short>(wherey());
  short eos = static_cast<short>(std::strlen(reinterpret_cast<const char*>(stringin)));
  short Pos = eos;
  short Insert = 0;
  short success = 0;
  const unsigned char col = EDITOR_FIELD_ATTR;
  const char* const text = reinterpret_cast<const char*>(String);

  textattr(col);
  // Every call begins in overwrite mode; the cursor says so, whatever shape
  // the field before left it in.
  _setcursortype(CURSOR_OF_MODE[Insert]);
  std::memcpy(String, stringin, static_cast<std::size_t>(eos) + 1);
  cputs(text);
  for (int i = eos; i < MaxLen; ++i) putch(BSChar);
  gotoxy(x + eos, y);

  while (!done) {
    unsigned char tmp = static_cast<unsigned char>(getch());
    if (tmp == 0) {
      tmp = static_cast<unsigned char>(getch());
      switch (tmp) {
        case HOME:
          Pos = 0;
          break;
        case LEFT:
          if (Pos > 0) --Pos;
          break;
        case RIGHT:
          if (Pos < eos) ++Pos;
          break;
        case END:
          Pos = eos;
          break;
        case INS:
          Insert = static_cast<short>(!Insert);
          _setcursortype(CURSOR_OF_MODE[Insert]);
          break;
        case DEL:
          if (Pos < eos) {
            std::memmove(String + Pos, String + Pos + 1, static_cast<std::size_t>(eos - Pos));
            --eos;
            redraw_and_blank(String, x, y, eos, col, BSChar);
          }
          break;
        default:
          break;
      }
    } else {
      switch (tmp) {
        case BACKSPACE:
          if (Pos > 0) {
            std::memmove(String + Pos - 1, String + Pos, static_cast<std::size_t>(eos - Pos + 1));
            --Pos;
            --eos;
            redraw_and_blank(String, x, y, eos, col, BSChar);
          }
          break;
        case ENTER:
          // The field shows the whole text, so the whole text is the answer,
          // wherever the cursor stands.
          success = 1;
          done = 1;
          break;
        case CTRL_X:
          String[0] = '\0';
          eos = 0;
          gotoxy(x, y);
          for (int i = 0; i < MaxLen; ++i) putch(BSChar);
          Pos = 0;
          break;
        case ESC:
          std::exit(0);
        default:
          if (tmp < FIRST_PRINTABLE || Pos >= MaxLen) break;
          if (!Insert) {
            String[Pos] = tmp;
            if (Pos == eos) String[++eos] = '\0';
            ++Pos;
          } else {
            if (eos < MaxLen) {
              std::memmove(String + Pos + 1, String + Pos, static_cast<std::size_t>(eos - Pos + 1));
              String[Pos] = tmp;
              ++Pos;
              ++eos;
            }
            redraw(String, x, y, col);
          }
          break;
      }
    }
    // Echo: show the character before the cursor, which leaves the cursor
    // behind it.
    if (Pos > 0) {
      gotoxy(x + Pos - 1, y);
      putch(String[Pos - 1]);
    } else {
      gotoxy(x, y);
    }
  }

  if (success) std::strcpy(reinterpret_cast<char*>(stringin), text);
  return success;
}
