// Inputs the fuzz targets found faults with, kept so the faults stay fixed.
#include <gtest/gtest.h>

#include <string>

#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/video.h"

namespace {

const std::string GOOD =
    "board_name = The Solar Flare BBS\n"
    "board_phone = 555.0142.2027\n"
    "board_login = sunburn\n"
    "board_password = summer27\n"
    "upload_channel = #sunburn-votes\n"
    "upload_bot = Heliograph\n";

std::string parse_error(const std::string& text) {
  UploadSettings s;
  char error[SETTINGS_ERROR_MAX] = "";
  EXPECT_FALSE(parse_upload_settings(text.data(), text.size(), "up.conf", false, &s, error));
  return error;
}

// The error goes to the voter's terminal: a key holding an escape sequence
// or a control code (even a UTF-8 encoded C1 one) cleared the screen or
// broke the line, instead of naming the key.
TEST(FuzzRegression, UnknownKeyIsShownWithoutItsControlBytes) {
  const struct {
    std::string key;
    const char* shown;
  } cases[] = {
      {"\x1b[2J", "up.conf:7: unknown key \"\\x1B[2J\""},
      {"\x0b", "up.conf:7: unknown key \"\\x0B\""},
      {"a\rb", "up.conf:7: unknown key \"a\\x0Db\""},
      {std::string("a\0b", 3), "up.conf:7: unknown key \"a\\x00b\""},
      {"\xc2\x9b"
       "31m",
       "up.conf:7: unknown key \"\\xC2\\x9B31m\""},
      {"caf\xc3\xa9\x7f", "up.conf:7: unknown key \"caf\\xC3\\xA9\\x7F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(GOOD + c.key + " = x\n"), c.shown);
}

TEST(FuzzRegression, LongUnknownKeyOfControlBytesIsCutAtFortyBytes) {
  const std::string error = parse_error(GOOD + std::string(300, '\x1b') + " = x\n");
  std::string shown;
  for (int i = 0; i < 40; ++i) shown += "\\x1B";
  EXPECT_EQ(error, "up.conf:7: unknown key \"" + shown + "\"");
}

// These glyphs' codes are 7, 8, 10 and 13, which the console acts on: the
// upload notice rang the bell or broke its line where the value stood.
TEST(FuzzRegression, ValueWhoseGlyphTheConsoleTakesAsControlIsRefused) {
  for (const char* glyph : {"\xe2\x80\xa2", "\xe2\x97\x98", "\xe2\x97\x99", "\xe2\x99\xaa"}) {
    std::string text = GOOD;
    text.replace(text.find("Heliograph"), 10, std::string("Helio") + glyph);
    EXPECT_EQ(parse_error(text),
              "up.conf:6: the value of upload_bot holds a character whose code the console "
              "takes as a control")
        << glyph;
  }
}

// The glyphs around them still print as they stand.
TEST(FuzzRegression, NeighbouringGlyphsPrintAsTheyStand) {
  std::string text = GOOD;
  text.replace(text.find("Heliograph"), 10,
               "\xe2\x98\xba\xe2\x99\xab\xe2\x86\x90");  // smiley, notes, left arrow
  UploadSettings s;
  char error[SETTINGS_ERROR_MAX] = "";
  ASSERT_TRUE(parse_upload_settings(text.data(), text.size(), "up.conf", false, &s, error))
      << error;
  EXPECT_STREQ(s.upload_bot, "\x01\x0e\x1b");
  console_reset();
  cputs(s.upload_bot);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(screenaddr), 5),
            std::string("\x01\x07\x0e\x07\x1b", 5));
  EXPECT_EQ(wherex(), 4);
}

}  // namespace
