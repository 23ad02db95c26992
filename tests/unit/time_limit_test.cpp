/*
 * Drives the one shared TIME_LIMIT_CLOCK by hand on a scripted device, without sleeping. Each test
 * resets the script and starts its limits, then reads ms_until_due() to learn how far off the next
 * event is. due() makes that event happen, a warning on the bottom row or the end of the run, and
 * key_taken() stands for a key press. Results are read from the presented screen, the damage marks
 * and the exit status.
 */
#include "door/time_limit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/video.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "tests/support/scripted_device.h"

namespace {

const std::string WARNING = "1 minute left on the board: finish your ballot now";

// Cells are pairs of bytes, character then attribute, so the text is in the even bytes.
std::string row_text(const unsigned char* cells, int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count; ++c)
    s += static_cast<char>(cells[2 * (row * SCREEN_COLS + c)]);
  return s;
}

TEST(TimeLimit, TheLastMinuteCoversTheBottomRowUntilTheNextKey) {
  script_reset();
  screen_type();
  q_write("Press any key...", 24, 32, 8);
  q_write("#", 24, 79, 0x1E);
  const std::vector<unsigned char> before(screenaddr, screenaddr + SCREEN_BYTES);
  time_limit_start(1);
  ASSERT_EQ(TIME_LIMIT_CLOCK.ms_until_due(), 0);  // a minute or less: at once
  // Cleared here so that the marks checked below come from due() and not from the q_write calls
  // above.
  damage_clear(&screen_damage);
  TIME_LIMIT_CLOCK.due();
  // Marked, so the renderer looks at the row.
  EXPECT_EQ(screen_damage.first[24], 0);
  EXPECT_GE(screen_damage.end[24], 79);

  ASSERT_EQ(script_presents(), 1);
  const unsigned char* shown = script_presented_screen();
  // The warning has 50 characters, so 29 of the 79 columns are left over: 14 blanks before it and
  // 15 after.
  const int start = static_cast<int>(79 - WARNING.size()) / 2;
  EXPECT_EQ(row_text(shown, 24, 0, 79),
            std::string(static_cast<std::size_t>(start), ' ') + WARNING +
                std::string(79 - static_cast<std::size_t>(start) - WARNING.size(), ' '));
  for (int c = 0; c < 79; ++c)
    EXPECT_EQ(shown[2 * (24 * SCREEN_COLS + c) + 1], TIME_WARNING_ATTR) << c;
  EXPECT_EQ(row_text(shown, 24, 79, 1), "#");  // the bottom-right cell is never written
  EXPECT_EQ(std::memcmp(shown, before.data(), 2 * 24 * SCREEN_COLS), 0);
  EXPECT_EQ(console.bells, 1);

  // Warned once; what is due now is the end.
  const long left = TIME_LIMIT_CLOCK.ms_until_due();
  // A range, since real time passes between the warning and this reading.
  EXPECT_GT(left, 59000);
  EXPECT_LE(left, 60000);

  damage_clear(&screen_damage);
  TIME_LIMIT_CLOCK.key_taken();
  EXPECT_EQ(std::vector<unsigned char>(screenaddr, screenaddr + SCREEN_BYTES), before);
  EXPECT_EQ(screen_damage.first[24], 0);
  EXPECT_GE(screen_damage.end[24], 79);
  TIME_LIMIT_CLOCK.key_taken();  // a second key changes nothing
  EXPECT_EQ(std::vector<unsigned char>(screenaddr, screenaddr + SCREEN_BYTES), before);
}

TEST(TimeLimit, MoreTimeWarnsAMinuteBeforeTheEnd) {
  script_reset();
  time_limit_start(3);
  const long left = TIME_LIMIT_CLOCK.ms_until_due();
  EXPECT_GT(left, 119000);
  EXPECT_LE(left, 120000);
  TIME_LIMIT_CLOCK.key_taken();  // no warning up: nothing to put back
  EXPECT_EQ(script_presents(), 0);
}

TEST(TimeLimitDeathTest, TimeUpEndsTheRun) {
  // The status tells the outcomes apart: due() must end the process with 0, while a clock not yet
  // due, or a due() that returns, reaches exit(3) and fails.
  EXPECT_EXIT(
      {
        script_reset();
        time_limit_start(0);
        if (TIME_LIMIT_CLOCK.ms_until_due() == 0) TIME_LIMIT_CLOCK.due();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TimeLimit, TheIdleLimitWarnsHalfwayForAShortLimitAndAKeyStartsItAgain) {
  script_reset();
  time_limit_start(60);
  idle_limit_start(4);
  // Half of 4 seconds is 2000 ms, less up to 100 ms for the time the test itself takes.
  long due = TIME_LIMIT_CLOCK.ms_until_due();
  EXPECT_GT(due, 1900);
  EXPECT_LE(due, 2000);
  idle_limit_start(10 * 60);  // a minute before, for the ten minutes a door has
  due = TIME_LIMIT_CLOCK.ms_until_due();
  EXPECT_GT(due, 9 * 60 * 1000 - 100);
  EXPECT_LE(due, 9 * 60 * 1000);
  TIME_LIMIT_CLOCK.key_taken();
  EXPECT_GT(TIME_LIMIT_CLOCK.ms_until_due(), 9 * 60 * 1000 - 100);
}

TEST(TimeLimitDeathTest, AHeldNoticeEndsWithTheRunsOwnStatus) {
  // The run's 60 minutes and the idle 600 seconds are far off, so it is the hold of 0 that makes
  // the clock due at once, and its 73 that becomes the status.
  EXPECT_EXIT(
      {
        script_reset();
        time_limit_start(60);
        idle_limit_start(600);
        hold_limit_start(0, 73);
        if (TIME_LIMIT_CLOCK.ms_until_due() == 0) TIME_LIMIT_CLOCK.due();
        std::exit(3);
      },
      ::testing::ExitedWithCode(73), "");
}

}  // namespace
