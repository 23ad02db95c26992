/*
 * Keeps the deadlines of a caller's run and warns or ends the run from within the terminal's key
 * wait. The terminal gets three functions through TIME_LIMIT_CLOCK: one says how long it may wait,
 * one acts on limits that have come due, and one restarts the idle limit after a key. They share
 * the limits array, which time_limit_start must fill first. Warnings go straight into the screen
 * cells, and the row they cover is saved until the next key.
 */
#include "door/time_limit.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "common/exit_status.h"
#include "console/conio.h"
#include "console/device.h"
#include "console/video.h"

namespace {

constexpr long long MS_PER_MINUTE = 60 * 1000;
constexpr long long WARNING_MS = MS_PER_MINUTE;

enum LimitKind { TIME_LEFT, IDLE, HOLD, LIMIT_KINDS };

// A zeroed entry is a deadline long past, not an absent one.
struct Limit {
  long long deadline_ms;  // -1: none
  long long warning_ms;   // how long before the deadline it warns; 0: never
  bool warned;
};
Limit limits[LIMIT_KINDS];
long long idle_ms = 0;
int hold_status = -1;  // the run's own status, once it is only held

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

// A limit under two minutes (a test's) is told in seconds.
bool idle_is_short() { return idle_ms < 2 * MS_PER_MINUTE; }

unsigned char* warning_cells() { return screenaddr + 2 * SCREEN_COLS * TIME_WARNING_ROW; }

// "1 minute", "3 minutes", or for a short limit "30 seconds": rounded up.
void say_span(long long ms, bool in_seconds, char* out, std::size_t size) {
  if (in_seconds) {
    // 60001 ms is told as 61 seconds or, below, as 2 minutes.
    const long long s = (ms + 999) / 1000;
    std::snprintf(out, size, "%lld second%s", s < 1 ? 1 : s, s > 1 ? "s" : "");
    return;
  }
  const long long m = (ms + MS_PER_MINUTE - 1) / MS_PER_MINUTE;
  std::snprintf(out, size, "%lld minute%s", m < 1 ? 1 : m, m > 1 ? "s" : "");
}

// The text centred across the row, straight into the cells that are
// shown, whatever adapter q_write aims at.
void show_line(const char* text) {
  // A second line must not save the first one as the row to put back.
  if (!warning_up) std::memcpy(saved_row, warning_cells(), sizeof saved_row);
  const std::size_t len = std::strlen(text);
  unsigned char* cell = warning_cells();
  for (int c = 0; c < WARNING_WIDTH; ++c) {
    // On an 80-column screen a text of 35 characters starts at column (79 - 35) / 2 = 22.
    const int i = c - static_cast<int>(WARNING_WIDTH - len) / 2;
    cell[2 * c] = (i >= 0 && i < static_cast<int>(len)) ? static_cast<unsigned char>(text[i]) : ' ';
    cell[2 * c + 1] = TIME_WARNING_ATTR;
  }
  damage_cells(&screen_damage, SCREEN_COLS * TIME_WARNING_ROW, WARNING_WIDTH);
  warning_up = true;
}

void warn(LimitKind k, long long left_ms) {
  char span[32];
  say_span(left_ms, k == IDLE && idle_is_short(), span, sizeof span);
  char text[WARNING_WIDTH - 1];
  if (k == TIME_LEFT)
    std::snprintf(text, sizeof text, "%s left on the board: finish your ballot now", span);
  else
    std::snprintf(text, sizeof text, "No key for a while: the door closes in %s", span);
  show_line(text);
  putch('\a');
  // Moves due_at on to the deadline itself; otherwise the limit would stay due and warn again.
  limits[k].warned = true;
  device_present();
}

[[noreturn]] void end_run(LimitKind k) {
  // A held run ends with its own status whichever limit ran out, and without a notice.
  if (hold_status >= 0) std::exit(hold_status);
  char span[32];
  say_span(idle_ms, idle_is_short(), span, sizeof span);
  char text[WARNING_WIDTH - 1];
  if (k == TIME_LEFT)
    std::snprintf(text, sizeof text, "Your time on the board is up: back to the board");
  else
    std::snprintf(text, sizeof text, "No key for %s: back to the board", span);
  show_line(text);
  device_present();
  poll(nullptr, 0, LIMIT_END_SHOWN_MS);
  // The board takes the caller back, as after a hang-up; nothing saved.
  std::exit(EXIT_BALLOT_DONE);
}

// For an idle limit of 300 seconds this is 240 seconds until the warning is given, then 300.
long long due_at(const Limit& l) {
  return l.warned || l.warning_ms == 0 ? l.deadline_ms : l.deadline_ms - l.warning_ms;
}

// -1 means that no limit is set, 0 that one is already due.
long ms_until_due() {
  long long first = -1;
  for (const Limit& l : limits)
    if (l.deadline_ms >= 0 && (first < 0 || due_at(l) < first)) first = due_at(l);
  if (first < 0) return -1;
  const long long left = first - now_ms();
  return left <= 0 ? 0 : static_cast<long>(left);
}

void due() {
  const long long now = now_ms();
  for (int k = 0; k < LIMIT_KINDS; ++k) {
    const Limit& l = limits[k];
    if (l.deadline_ms < 0 || due_at(l) > now) continue;
    // Tested before the warning, so a limit found already past ends the run without one.
    if (l.deadline_ms <= now) end_run(static_cast<LimitKind>(k));
    warn(static_cast<LimitKind>(k), l.deadline_ms - now);
  }
}

void key_taken() {
  // A key renews the idle limit and its warning, but leaves the time left as it was.
  if (idle_ms > 0) limits[IDLE] = {now_ms() + idle_ms, limits[IDLE].warning_ms, false};
  if (!warning_up) return;
  std::memcpy(warning_cells(), saved_row, sizeof saved_row);
  damage_cells(&screen_damage, SCREEN_COLS * TIME_WARNING_ROW, WARNING_WIDTH);
  warning_up = false;
}

}  // namespace

const KeyWaitClock TIME_LIMIT_CLOCK = {ms_until_due, due, key_taken};

void time_limit_start(long minutes) {
  // Wipes the idle and hold limits too, so it must come before their start functions.
  for (Limit& l : limits) l = {-1, 0, false};
  limits[TIME_LEFT] = {now_ms() + minutes * MS_PER_MINUTE, WARNING_MS, false};
  idle_ms = 0;
  hold_status = -1;
  warning_up = false;
}

void idle_limit_start(long seconds) {
  idle_ms = seconds * 1000LL;
  if (idle_ms <= 0) {
    limits[IDLE] = {-1, 0, false};
    return;
  }
  // A limit of 90 seconds warns after 45, one of 600 seconds after 540.
  const long long warning = idle_ms < 2 * WARNING_MS ? idle_ms / 2 : WARNING_MS;
  limits[IDLE] = {now_ms() + idle_ms, warning, false};
}

void hold_limit_start(long seconds, int status) {
  hold_status = status;
  // Zero here keeps key_taken from setting the idle limit again.
  idle_ms = 0;
  limits[IDLE] = {-1, 0, false};
  limits[HOLD] = {now_ms() + seconds * 1000LL, 0, false};
}
