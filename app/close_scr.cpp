#include <cstring>

#include "app/screen_page.h"
#include "app/stages.h"
#include "app/upload_settings.h"
#include "ballot/name.h"
#include "ballot/save_outcome.h"
#include "console/conio.h"
#include "screen/color_prn.h"
#include "screen/images.h"
#include "spool/spool.h"

namespace {

// The ballot file's name without its extension, then the extension: the
// notice colours them apart.
void print_ballot_file_name() {
  const char* name = reinterpret_cast<const char*>(Name);
  const char* dot = std::strrchr(name, '.');
  const std::size_t stem =
      dot == nullptr ? std::strlen(name) : static_cast<std::size_t>(dot - name);
  for (std::size_t i = 0; i < stem; ++i) putch(static_cast<unsigned char>(name[i]));
  color_prn("|07");
  cputs(name + stem);
}

// The settings' values go out through cputs beside the coloured pieces, so
// a bar in a value shows as a bar instead of starting a colour code.
void print_notice_top() { color_prn("|15\xDA\xC4|07\xC4\xC4|08\xC4\xC4\xC4 \xC4\r\n"); }

void print_upload_notice() {
  const UploadSettings& s = upload_settings;
  print_notice_top();

  color_prn("|07\xB3 |14Now upload |03");
  print_ballot_file_name();
  color_prn("|14 to|09 ");
  cputs(s.board_name);
  cputs(",\r\n");

  color_prn("|08\xB3 |09|14");
  cputs(s.board_phone[0]);
  color_prn("|06.|14");
  cputs(s.board_phone[1]);
  color_prn("|06.|14");
  cputs(s.board_phone[2]);
  cputs(", login: ");
  cputs(s.board_login);
  cputs(", password: ");
  cputs(s.board_password);
  cputs(",\r\n");

  color_prn("|08: |14or go to channel ");
  cputs(s.upload_channel);
  cputs(" and upload it to ");
  cputs(s.upload_bot);
  cputs(".\r\n");
}

// In place of the upload lines when the ballot never reached the disk:
// there is nothing to upload, and the voter must know it.
void print_not_saved_notice() {
  print_notice_top();
  color_prn("|07\xB3 |12No ballot was saved: |03");
  print_ballot_file_name();
  color_prn(save_outcome.result == SaveResult::NOT_OPENED ? "|12 could not be created"
                                                          : "|12 could not be written");
  cputs(",\r\n");
  color_prn("|08\xB3 |14");
  cputs(save_outcome.reason);
  cputs(".\r\n");
  color_prn(spool_active()
                ? "|08: |14Run the ballot again to vote.\r\n"
                : "|08: |14There is nothing to upload; run the ballot again to vote.\r\n");
}

// With a spool the ballot is already where it must go: the notice says
// so, under which name, with the receipt code to quote. The name is the
// spool's own and may be long, so it has a line to itself.
void print_received_notice() {
  print_notice_top();
  color_prn("|07\xB3 |14Your ballot was received, under the name\r\n");
  color_prn("|08\xB3 |03");
  cputs(spool_saved_name());
  color_prn("|14,\r\n");
  color_prn("|08: |14receipt code |15");
  cputs(spool_receipt_code());
  color_prn("|14. Thank you for voting!\r\n");
}

}  // namespace

void CloseScr() {
  screen_page(MEMLIST, 24);
  screen_page(THANKS, 23);
  screen_page(CLOSE, 23);
  textattr(7);
  clrscr();
  if (save_outcome.result != SaveResult::SAVED) {
    print_not_saved_notice();
  } else if (spool_active()) {
    print_received_notice();
  } else {
    print_upload_notice();
  }
  _setcursortype(NORMALCURSOR);
  dos::printf("\n\n");
}
