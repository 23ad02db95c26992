// The bridge's settings file and its per-address bookkeeping.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "web/address_limits.h"
#include "web/connection_caps.h"
#include "web/key_budget.h"
#include "web/origin_check.h"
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
      // A key twice: the second would silently win.
      {"max_voters = 5\n# more\nmax_voters = 6\n",
       "line 3: max_voters is set again (first on line 1)"},
      {"origins = https://a.example\norigins = https://b.example\n",
       "line 2: origins is set again (first on line 1)"},
      // Origins are scheme and host (and port), exactly as a browser sends them.
      {"origins = vote.example.org\n",
       "line 1: origins: \"vote.example.org\" is not an origin, http:// or https:// and a host "
       "with an optional :port, nothing after"},
      {"origins = https://vote.example.org/\n",
       "line 1: origins: \"https://vote.example.org/\" is not an origin, http:// or https:// and "
       "a host with an optional :port, nothing after"},
      {"origins = https://a.example https://b.example:x\n",
       "line 1: origins: \"https://b.example:x\" is not an origin, http:// or https:// and a host "
       "with an optional :port, nothing after"},
      {"trusted_proxies = 127.0.0.1 localhost\n",
       "line 1: trusted_proxies: \"localhost\" is not a numeric IPv4 or IPv6 address"},
      {"trusted_proxies = 10.0.0.0/8\n",
       "line 1: trusted_proxies: \"10.0.0.0/8\" is not a numeric IPv4 or IPv6 address"},
  };
  for (const auto& c : cases) {
    WebSettings s;
    std::string error;
    EXPECT_FALSE(parse_web_settings(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The file itself: a regular file of bounded size, as the ballot's own.
TEST(WebSettings, TheFileMustBeARegularFileOfBoundedSize) {
  char tmpl[] = "/tmp/web-settings-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string big = dir + "/big.conf", fifo = dir + "/fifo";
  std::ofstream(big) << std::string(WEB_SETTINGS_MAX_BYTES + 1, '#');
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, error;
  } cases[] = {
      {dir, dir + " is not a regular file"},
      {fifo, fifo + " is not a regular file"},
      {"/dev/zero", "/dev/zero is not a regular file"},
      {big, big + " is larger than 64 KB"},
      {dir + "/none", "cannot read " + dir + "/none"},
  };
  for (const auto& c : cases) {
    WebSettings s;
    std::string error;
    EXPECT_FALSE(read_web_settings(c.path, &s, &error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  std::ofstream(big) << "max_voters = 7\n";
  WebSettings s;
  std::string error;
  EXPECT_TRUE(read_web_settings(big, &s, &error)) << error;
  EXPECT_EQ(s.max_voters, 7);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Host names this server only: an allowed origin's host, or the address
// it listens on; never a name someone else's DNS may point here.
TEST(HostCheck, OnlyTheOriginsHostsAndTheListenAddressPass) {
  const std::vector<std::string> none, vote = {"https://vote.example.org", "http://127.0.0.1:9000"};
  const ListenPlace loopback{"127.0.0.1", 8025}, any{"0.0.0.0", 8025}, v6{"::1", 8025};
  const struct {
    const char* host;
    const std::vector<std::string>& origins;
    const ListenPlace& listen;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8025", none, loopback, true},
      {"127.0.0.1", none, loopback, true},
      {"localhost:8025", none, loopback, true},
      {"127.0.0.1:8026", none, loopback, false},
      {"127.0.0.2:8025", none, loopback, false},
      {"rebound.example:8025", none, loopback, false},  // DNS rebinding
      {"rebound.example:8025", none, any, false},
      {"192.0.2.1:8025", none, any, true},
      {"[::1]:8025", none, v6, true},
      {"::1", none, v6, false},
      {"vote.example.org", vote, loopback, true},
      {"VOTE.example.org", vote, loopback, true},
      {"vote.example.org:443", vote, loopback, true},
      {"127.0.0.1", vote, loopback, true},
      {"vote.example.org.evil", vote, loopback, false},
      {"127.0.0.1:9000", vote, loopback, true},
      {"127.0.0.1:8025", vote, loopback, true},
      {"", none, loopback, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_allowed(c.host, c.origins, c.listen), c.allowed) << c.host;
  EXPECT_FALSE(host_allowed(nullptr, none, loopback));
}

// Keys over the budget are cut between keys, never inside a character or
// an escape sequence.
TEST(KeyBudget, CutsOnlyBetweenKeys) {
  const struct {
    std::string keys;
    std::size_t want, kept;
  } cases[] = {
      {"abcdef", 3, 3},
      {"ab\x1b[A", 4, 2},    // inside the arrow's sequence
      {"ab\x1b[A", 5, 5},    // the whole of it
      {"ab\x1b[2~c", 5, 2},  // inside Insert
      {"ab\x1b", 3, 3},      // Esc alone, at the end
      {"a\xc3\xa9"
       "b",
       2, 1},  // inside an e acute
      {"a\xe2\x82\xac"
       "b",
       3, 1},  // inside a euro sign
      {"a\xe2\x82\xac"
       "b",
       4, 4},
      {"abc", 10, 3},
      {"abc", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(whole_keys(c.keys.data(), c.want, c.keys.size()), c.kept) << c.keys;
  // A second's worth at once, then only what the time since refills.
  KeyBudget b;
  const std::string paste(5000, 'p');
  EXPECT_EQ(key_budget_take(&b, 1000, paste.data(), paste.size(), 10000), 1000u);
  EXPECT_EQ(key_budget_take(&b, 1000, paste.data(), paste.size(), 10000), 0u);
  EXPECT_EQ(key_budget_take(&b, 1000, paste.data(), paste.size(), 10100), 100u);
  EXPECT_EQ(key_budget_take(&b, 1000, "x", 1, 10101), 1u);
  EXPECT_EQ(key_budget_take(&b, 1000, paste.data(), paste.size(), 20000), 1000u);
}

TEST(ConnectionCaps, PerAddressAndInAllAProxyOnlyInAll) {
  ConnectionCaps c;
  c.total = 4;
  c.per_address = 2;
  c.exempt = {"127.0.0.1"};
  EXPECT_EQ(connection_admit(&c, "192.0.2.1"), Accept::TAKEN);
  EXPECT_EQ(connection_admit(&c, "192.0.2.1"), Accept::TAKEN);
  EXPECT_EQ(connection_admit(&c, "192.0.2.1"), Accept::TOO_MANY_FROM_ADDRESS);
  EXPECT_EQ(connection_admit(&c, "127.0.0.1"), Accept::TAKEN);
  EXPECT_EQ(connection_admit(&c, "127.0.0.1"), Accept::TAKEN);
  EXPECT_EQ(connection_admit(&c, "192.0.2.2"), Accept::TOO_MANY);
  connection_release(&c, "192.0.2.1");
  EXPECT_EQ(connection_admit(&c, "192.0.2.2"), Accept::TAKEN);
  connection_release(&c, "192.0.2.1");
  connection_release(&c, "192.0.2.2");
  connection_release(&c, "127.0.0.1");
  connection_release(&c, "127.0.0.1");
  EXPECT_EQ(c.open, 0);
  EXPECT_TRUE(c.by_address.empty());
  // The descriptors a limit leaves for connections, each a socket and a
  // pseudo-terminal.
  EXPECT_EQ(connections_for_limit(4096), (4096 - RESERVED_DESCRIPTORS) / 2);
  EXPECT_EQ(connections_for_limit(10), 0);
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
