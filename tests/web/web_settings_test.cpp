// The bridge's settings file and its per-address bookkeeping.
#include <gtest/gtest.h>

#include "web/address_limits.h"
#include "web/web_settings.h"

namespace {

TEST(WebSettings, DefaultsAreBoundedAndAFileChangesThem) {
  WebSettings s;
  std::string error;
  ASSERT_TRUE(parse_web_settings("", &s, &error));
  EXPECT_EQ(s.max_voters, 50);
  EXPECT_TRUE(s.origins.empty());
  // Unlike in the upload settings, a # after a value starts a comment here. Lists are split at
  // spaces, and spaces around keys and values are optional.
  ASSERT_TRUE(parse_web_settings(
      "# public page\n max_voters = 300 \n\norigins = https://a.example https://b.example\n"
      "trusted_proxies = 127.0.0.1 ::1  # nginx\nballot_settings = /etc/ballot/upload.conf\n"
      "idle_timeout=600\n",
      &s, &error))
      << error;
  EXPECT_EQ(s.max_voters, 300);
  EXPECT_EQ(s.idle_timeout, 600);
  EXPECT_EQ(s.origins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
  EXPECT_EQ(s.trusted_proxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
  EXPECT_EQ(s.ballot_settings, "/etc/ballot/upload.conf");
}

TEST(WebSettings, AFaultIsOneLineNamingIt) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"max_voters = 0\n", "line 1: max_voters must be a whole number from 1 to 10000"},
      {"\nmax_voters = 10001\n", "line 2: max_voters must be a whole number from 1 to 10000"},
      {"max_message = 4k\n", "line 1: max_message must be a whole number from 64 to 1048576"},
      {"idle_timeout = \n", "line 1: idle_timeout must be a whole number from 1 to 86400"},
      {"max_voter = 5\n", "line 1: unknown setting \"max_voter\""},
      {"\x1b[2Jx = 1\n", "line 1: unknown setting \"?[2Jx\""},
      {"max_voters 5\n", "line 1: expected key = value"},
  };
  for (const auto& c : cases) {
    WebSettings s;
    std::string error;
    EXPECT_FALSE(parse_web_settings(c.text, &s, &error)) << c.text;
    // Compares the whole error, which names the line but no file.
    EXPECT_EQ(error, c.error);
  }
}

// Times are in seconds. Every admitted connection needs one release; a refused one gets none.
TEST(AddressLimits, AtOnceCountsLiveConnectionsAndTheMinuteSlides) {
  AddressLimits l;
  l.at_once = 2;
  l.per_minute = 3;
  const std::string a = "192.0.2.1", b = "192.0.2.2";
  EXPECT_EQ(address_admit(&l, a, 1000), Admission::ADMITTED);
  EXPECT_EQ(address_admit(&l, a, 1000), Admission::ADMITTED);
  EXPECT_EQ(address_admit(&l, a, 1001), Admission::TOO_MANY_AT_ONCE);
  EXPECT_EQ(address_admit(&l, b, 1001), Admission::ADMITTED);
  // Leaves one live connection from a, below the limit of 2, so the next refusal can only come
  // from the minute count.
  address_release(&l, a);
  // Three attempts from a within the minute, the refused one included.
  EXPECT_EQ(address_admit(&l, a, 1030), Admission::TOO_MANY_PER_MINUTE);
  // A minute after the first two, one place in the window is free again.
  EXPECT_EQ(address_admit(&l, a, 1060), Admission::ADMITTED);
  // Forgotten once nothing counts any more.
  address_release(&l, a);
  // Address a was admitted three times and released once before, so two releases are due.
  address_release(&l, a);
  address_release(&l, b);
  // At 1200 the last attempt, at 1060, is 140 seconds old and outside the window.
  address_prune(&l, 1200);
  EXPECT_TRUE(l.uses.empty());
}

}  // namespace
