/*
 * Holds the caller to a deadline on the monotonic clock, which changes to the wall clock don't
 * move. The terminal gets three callbacks: ms_until_due says how long a key wait may last, due
 * shows the warning or ends the run, and key_taken puts the covered row back. They share the
 * deadline and two flags, which time_limit_start sets; before it runs, the deadline is -1 and
 * there is no limit.
 */
#include "door/time_limit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/conio.h"
#include "console/device.h"
#include "console/video.h"

namespace {

constexpr long long MS_PER_MINUTE = 60 * 1000;
constexpr long long WARNING_MS = MS_PER_MINUTE;

long long deadline_ms = -1;
bool warned = false;
bool warning_up = false;
// The row but its last cell: a caller's terminal may scroll when the
// bottom-right cell is written.
constexpr int WARNING_WIDTH = SCREEN_COLS - 1;
unsigned char saved_row[2 * WARNING_WIDTH];

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

unsigned char* warning_cells() { return screenaddr + 2 * SCREEN_COLS * TIME_WARNING_ROW; }

void show_warning(long long left_ms) {
  std::memcpy(saved_row, warning_cells(), sizeof saved_row);
  // Rounded up, so 30000 ms left reads as 1 minute and not 0.
  const long long minutes = (left_ms + MS_PER_MINUTE - 1) / MS_PER_MINUTE;
  char text[WARNING_WIDTH - 1];
  std::snprintf(text, sizeof text, "%lld minute%s left on the board: finish your ballot now",
                minutes < 1 ? 1 : minutes, minutes > 1 ? "s" : "");
  const std::size_t len = std::strlen(text);
  // Straight into the cells that are shown, whatever adapter q_write aims at.
  unsigned char* cell = warning_cells();
  for (int c = 0; c < WARNING_WIDTH; ++c) {
    // Centres the text: with 80 columns, the 50 characters of the one-minute text start at cell
    // (79 - 50) / 2 = 14.
    const int i = c - static_cast<int>(WARNING_WIDTH - len) / 2;
    cell[2 * c] = (i >= 0 && i < static_cast<int>(len)) ? static_cast<unsigned char>(text[i]) : ' ';
    cell[2 * c + 1] = TIME_WARNING_ATTR;
  }
  damage_cells(&screen_damage, SCREEN_COLS * TIME_WARNING_ROW, WARNING_WIDTH);
  putch('\a');
  // Stays set after the row is restored, so the warning is shown once per start.
  warned = true;
  warning_up = true;
  device_present();
}

long ms_until_due() {
  if (deadline_ms < 0) return -1;
  // Two moments in turn: with 5 minutes given, the first is due after 4, and the second at the
  // deadline itself.
  const long long due = warned ? deadline_ms : deadline_ms - WARNING_MS;
  const long long left = due - now_ms();
  return left <= 0 ? 0 : static_cast<long>(left);
}

void due() {
  const long long left = deadline_ms - now_ms();
  if (left <= 0) {
    // Time is up: the board takes the caller back, as after a hang-up.
    std::exit(0);
  }
  if (!warned) show_warning(left);
}

void key_taken() {
  if (!warning_up) return;
  std::memcpy(warning_cells(), saved_row, sizeof saved_row);
  damage_cells(&screen_damage, SCREEN_COLS * TIME_WARNING_ROW, WARNING_WIDTH);
  warning_up = false;
}

}  // namespace

const KeyWaitClock TIME_LIMIT_CLOCK = {ms_until_due, due, key_taken};

void time_limit_start(long minutes) {
  // Zero minutes puts the deadline at now, so the first call of due ends the run without a
  // warning.
  deadline_ms = now_ms() + minutes * MS_PER_MINUTE;
  warned = false;
  warning_up = false;
}
