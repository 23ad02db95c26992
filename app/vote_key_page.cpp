#include "app/vote_key_page.h"

#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "console/conio.h"
#include "editor/string_in.h"
#include "keys/key_table.h"
#include "keys/vote_key.h"
#include "screen/color_prn.h"
#include "screen/q_write.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"

namespace {

// Laid out as the handle prompt is: the prompt on row 12, the field under
// it, the message two rows lower.
constexpr char PROMPT[] = "|15En|06te|08r your vote key: ";
constexpr int PROMPT_X = 30;  // 1-based, so the 21 characters stand centred
constexpr int PROMPT_Y = 12;
constexpr char FRAME[] = "[.........]";
constexpr int FIELD_X = 35;  // 1-based column of the frame's first full stop
constexpr int FIELD_Y = 13;
constexpr int MESSAGE_Y = 15;

void show_prompt() {
  clrscr();
  _setcursortype(NORMALCURSOR);
  gotoxy(PROMPT_X, PROMPT_Y);
  color_prn(PROMPT);
  q_write(FRAME, FIELD_Y - 1, FIELD_X - 2, 8);
}

// After a wrong key, by the tries still left.
constexpr const char* TRIES_LEFT[VOTE_KEY_TRIES] = {
    "|15N|07o key on the list was given|08: ask the organiser for yours.",
    "|15T|07hat key is not on the list|08: one try left.",
    "|15T|07hat key is not on the list|08: two tries left.",
};

// The characters a pipe-coloured text shows.
int shown_length(const char* text) {
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '|' && p[1] != '\0' && p[2] != '\0') {
      p += 2;
      continue;
    }
    ++n;
  }
  return n;
}

void message(const char* text) {
  gotoxy((80 - shown_length(text)) / 2 + 1, MESSAGE_Y);
  color_prn(text);
}

}  // namespace

void vote_key_page() {
  show_prompt();
  for (int tries_left = VOTE_KEY_TRIES; tries_left > 0; --tries_left) {
    unsigned char typed[VOTE_KEY_LENGTH + 1] = {};
    gotoxy(FIELD_X, FIELD_Y);
    string_in(typed, VOTE_KEY_LENGTH, '.');
    char hex[SHA256_HEX_SIZE];
    if (vote_key_accepted(reinterpret_cast<const char*>(typed),
                          std::strlen(reinterpret_cast<const char*>(typed)), hex)) {
      receipt_set(receipt_key::VOTE_KEY, hex);
      _setcursortype(NOCURSOR);
      clrscr();
      return;
    }
    // The field empties for the next try; the message says how many.
    show_prompt();
    message(TRIES_LEFT[tries_left - 1]);
  }
  _setcursortype(NOCURSOR);
  gotoxy(32, MESSAGE_Y + 2);
  color_prn("|15P|07r|08ess a |07k|15ey..");
  getch();
  std::exit(EXIT_VOTE_KEY_REFUSED);
}
