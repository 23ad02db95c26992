/*
 * Checks how the upload settings are read and where they are looked for. The parsing tests start
 * from one complete text, GOOD, add or replace a line, and pass it through parse() to compare the
 * values or the error message. The search test makes real files, sets the environment variables
 * and asks find_settings() which place wins. It changes the environment of the whole process, so
 * it sets each variable before the search that depends on it.
 */
#include "app/upload_settings.h"
#include "app/settings_search.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string GOOD =
    "# where ballots go\n"
    "board_name = The Solar Flare BBS\n"
    "\n"
    "board_phone=555-0142 2027\n"
    "  board_login   =   sun burn  \r\n"
    "board_password = a|b#c\n"
    "upload_channel = #sunburn-votes\n"
    "upload_bot = H\xc3\xa9liograph\n";

// Gives the parser a pointer and a length, with "up.conf" as the name that messages begin with.
// The spool_given flag stands for a spool named outside the settings text.
bool parse(const std::string& text, UploadSettings* s, std::string* error,
           bool spool_given = false) {
  // Starts as an empty string, so that the copy below has a terminated string to read even if the
  // parser writes no message.
  char e[SETTINGS_ERROR_MAX] = "";
  const bool ok = parse_upload_settings(text.data(), text.size(), "up.conf", spool_given, s, e);
  *error = e;
  return ok;
}

TEST(UploadSettings, ReadsEveryValueAsItStands) {
  UploadSettings s;
  std::string error;
  ASSERT_TRUE(parse(GOOD, &s, &error)) << error;
  EXPECT_STREQ(s.board_name, "The Solar Flare BBS");
  // The number is split at the dash and at the space alike; the separators are not kept.
  EXPECT_STREQ(s.board_phone[0], "555");
  EXPECT_STREQ(s.board_phone[1], "0142");
  EXPECT_STREQ(s.board_phone[2], "2027");
  EXPECT_STREQ(s.board_login, "sun burn");
  EXPECT_STREQ(s.board_password, "a|b#c");  // bars and hashes are plain text
  EXPECT_STREQ(s.upload_channel, "#sunburn-votes");
  EXPECT_STREQ(s.upload_bot, "H\x82liograph");  // UTF-8 in, code page 437 out
}

// Returns GOOD with the line that starts with key, after any leading spaces, replaced by line. An
// empty line drops it, which moves the later lines up by one number. The match is on the start of
// the line, so key must not also begin another setting's name.
std::string replace_line(const std::string& key, const std::string& line) {
  std::string out;
  std::size_t pos = 0;
  while (pos < GOOD.size()) {
    // GOOD has to end in a newline. Without one, find would give npos, end + 1 would wrap to 0 and
    // the loop would start over without end.
    std::size_t end = GOOD.find('\n', pos);
    std::string l = GOOD.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t k = l.find_first_not_of(' ');
    // A blank line has no first character to find; position 0 is used then, because compare throws
    // when its position is past the end of the string.
    if (l.compare(k == std::string::npos ? 0 : k, key.size(), key) == 0) {
      if (!line.empty()) out += line + "\n";
    } else {
      out += l + "\n";
    }
  }
  return out;
}

TEST(UploadSettings, AByteOrderMarkIsNotPartOfTheFirstKey) {
  UploadSettings s;
  std::string error;
  // The comment line is cut off first, so that the mark stands directly before board_name.
  EXPECT_TRUE(parse("\xEF\xBB\xBF" + GOOD.substr(GOOD.find('\n') + 1), &s, &error)) << error;
}

TEST(UploadSettings, EveryFaultIsOneClearLine) {
  // A message with a line number is for a fault on that line; a missing key, or two settings that
  // exclude each other, has the file name alone. The limits are tried one step outside: 0 and
  // 100001 voters, 0 and 1441 minutes, 86401 seconds, and a value of SETTING_MAX + 1 characters.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {replace_line("upload_bot", ""), "up.conf: upload_bot is missing"},
      {GOOD + "upload_bot = again\n", "up.conf:9: upload_bot is given twice"},
      {GOOD + "board_colour = red\n", "up.conf:9: unknown key \"board_colour\""},
      {replace_line("board_name", "board_name ="), "up.conf:2: board_name is empty"},
      {replace_line("board_name", "board_name"), "up.conf:2: expected \"key = value\""},
      {replace_line("board_name", "board_name = a\tb"),
       "up.conf:2: the value of board_name holds a control character"},
      {replace_line("board_name", "board_name = \xe2\x82\xac"), "code page 437 cannot show"},
      {replace_line("board_name", "board_name = \xff"), "is not valid UTF-8"},
      {replace_line("board_name", "board_name = " + std::string(SETTING_MAX + 1, 'x')),
       "is too long"},
      {replace_line("board_phone", "board_phone = 555.0142"),
       "up.conf:4: board_phone must be three groups"},
      {replace_line("board_phone", "board_phone = 555..0142.1"),
       "board_phone must be three groups"},
      {replace_line("board_phone", "board_phone = 555.01a2.1"), "board_phone must be three groups"},
      {replace_line("board_phone", "board_phone = 1.2.3.4"), "board_phone must be three groups"},
      {replace_line("board_phone", "board_phone = .1.2"), "board_phone must be three groups"},
      {GOOD + "ballot_dir = d\nmax_voters = 0\n",
       "up.conf:10: max_voters must be a whole number from 1 to 100000"},
      {GOOD + "ballot_dir = d\nmax_voters = 100001\n", "max_voters must be a whole number"},
      {GOOD + "ballot_dir = d\nmax_voters = 99999999999999999999999\n",
       "max_voters must be a whole number"},
      {GOOD + "ballot_dir = d\nmax_voters = -3\n", "max_voters must be a whole number"},
      {GOOD + "ballot_dir = d\nmax_voters = 3 voters\n", "max_voters must be a whole number"},
      {GOOD + "ballot_dir = /srv/\x1b[2Jbox\n",
       "up.conf:9: the value of ballot_dir holds a control character"},
      {GOOD + "ballot_dir = /" + std::string(BALLOT_DIR_MAX, 'd') + "\n",
       "the value of ballot_dir is too long"},
      {GOOD + "ballot_dir =\n", "up.conf:9: ballot_dir is empty"},
      {GOOD + "idle_minutes = 0\n",
       "up.conf:9: idle_minutes must be a whole number from 1 to 1440"},
      {GOOD + "idle_minutes = 1441\n", "idle_minutes must be a whole number from 1 to 1440"},
      {GOOD + "idle_seconds = 86401\n", "idle_seconds must be a whole number from 1 to 86400"},
      {GOOD + "idle_minutes = 5\nidle_seconds = 30\n",
       "up.conf: give idle_minutes or idle_seconds, not both"},
  };
  for (const auto& c : cases) {
    UploadSettings s;
    std::string error;
    EXPECT_FALSE(parse(c.text, &s, &error)) << c.text;
    // The expected text may stand anywhere in the message, so an entry can give just the part that
    // matters to it.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(UploadSettings, TheSpoolKeysAreReadAsGiven) {
  UploadSettings s;
  std::string error;
  // The space at the end of ballot_dir is dropped, while the one inside the path stays.
  ASSERT_TRUE(parse(GOOD + "ballot_dir = /srv/sommer \xc3\xa9t\xc3\xa9 \nmax_voters = 40\n"
                           "vote_keys = /etc/ballot/keys.txt\n",
                    &s, &error))
      << error;
  EXPECT_STREQ(s.vote_keys, "/etc/ballot/keys.txt");
  EXPECT_STREQ(s.ballot_dir,
               "/srv/sommer \xc3\xa9t\xc3\xa9");  // bytes for the file system, not code page 437
  EXPECT_EQ(s.max_voters, 40);
  // Parsed into the same struct on purpose: the directory and the cap from the first text must not
  // survive into a text that lacks them.
  ASSERT_TRUE(parse(GOOD, &s, &error)) << error;
  EXPECT_STREQ(s.ballot_dir, "");
  EXPECT_EQ(s.max_voters, 0);  // no limit
}

// A door's limit on time without a key: ten minutes unless set, in
// minutes or, for tests, in seconds.
TEST(UploadSettings, TheIdleLimitInMinutesOrSeconds) {
  // Both keys end up in the one field idle_seconds, so 3 minutes are expected as 180.
  const struct {
    std::string extra;
    long seconds;
  } cases[] = {{"", 600}, {"idle_minutes = 3\n", 180}, {"idle_seconds = 4\n", 4}};
  for (const auto& c : cases) {
    UploadSettings s;
    std::string error;
    ASSERT_TRUE(parse(GOOD + c.extra, &s, &error)) << error;
    EXPECT_EQ(s.idle_seconds, c.seconds) << c.extra;
  }
  // The defaults must hold without the parser too, for a run that has no settings text.
  UploadSettings d;
  upload_settings_defaults(&d);
  EXPECT_EQ(d.idle_seconds, 600);
}

// The upload notice is not shown with a spool, so its values may be left
// out then, and only then.
TEST(UploadSettings, UploadValuesAreOptionalOnlyWithASpool) {
  const std::string spool_only = "ballot_dir = /srv/box\n";
  // A spool counts whether it comes from ballot_dir in the text or from spool_given. With either,
  // even an empty text is enough; with neither, the upload values are required, and max_voters or
  // vote_keys is refused even beside a complete set of them.
  const struct {
    std::string text;
    bool spool_given;
    bool ok;
  } cases[] = {
      {spool_only, false, true},
      {"max_voters = 3\n", true, true},
      {"", true, true},
      {spool_only + "board_name = Solar\n", false, true},
      {GOOD + "max_voters = 3\n", false, false},        // a cap with nowhere to keep it
      {GOOD + "vote_keys = keys.txt\n", false, false},  // keys, and no spool to check them
      {"vote_keys = keys.txt\n", true, true},
      {"", false, false},
      {replace_line("upload_bot", ""), false, false},
      {spool_only + "board_phone = 12\n", false, false},  // what is given is still checked
  };
  for (const auto& c : cases) {
    UploadSettings s;
    std::string error;
    EXPECT_EQ(parse(c.text, &s, &error, c.spool_given), c.ok)
        << c.text << c.spool_given << ": " << error;
    if (!c.ok && c.text.find("board_phone") == std::string::npos) {
      const bool capped = c.text.find("max_voters") != std::string::npos;
      EXPECT_NE(
          error.find(capped ? "max_voters needs a spool (ballot_dir or --ballots)" : " is missing"),
          std::string::npos)
          << error;
    }
  }
}

// The search, with each place present or missing. The places are made in
// a scratch directory, beside this test program, and in /etc only where
// that is safe (root, and no /etc/ballot of a real install).
TEST(SettingsSearch, TheFirstPlaceThatHasAFileInOrder) {
  namespace fs = std::filesystem;
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char tmpl[] = "/tmp/settings-search-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path scratch = tmpl;
  const fs::path xdg = scratch / "xdg", home = scratch / "home";
  const std::string xdg_file = (xdg / "ballot/upload.conf").string();
  const std::string home_file = (home / ".config/ballot/upload.conf").string();
  const std::string beside = std::string(BALLOT_BINARY_DIR) + "/upload.conf";
  const std::string system_file = "/etc/ballot/upload.conf";
  // The checks at the end remove /etc/ballot with everything in it, so it must not exist before
  // the test starts.
  const bool may_use_etc = getuid() == 0 && !fs::exists("/etc/ballot");
  auto make = [](const std::string& f) {
    fs::create_directories(fs::path(f).parent_path());
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // search runs.
    std::ofstream(f) << "# here\n";
  };
  // One search: named is the path from the command line, env the value of BALLOT_UPLOAD, and
  // present the files that exist while it runs. For both variables nullptr means unset, which is
  // not the same as "", set but empty.
  struct Case {
    const char* what;
    const char* named;
    const char* env;
    const char* xdg_home;  // XDG_CONFIG_HOME, nullptr: unset
    std::vector<std::string> present;
    SettingsPlace place;
    std::string path;
  };
  const std::string xdg_s = xdg.string();
  // A path that is named is returned without a look at whether it exists. An empty BALLOT_UPLOAD
  // counts as not given. An absolute XDG_CONFIG_HOME takes the place of ~/.config instead of
  // coming before it: in the case without an XDG file, home_file is present and the search still
  // goes on to the one beside the program.
  const Case cases[] = {
      {"--settings wins, even missing",
       "/nowhere/given.conf",
       "/env.conf",
       xdg_s.c_str(),
       {xdg_file},
       SETTINGS_NAMED,
       "/nowhere/given.conf"},
      {"then BALLOT_UPLOAD",
       nullptr,
       "/env.conf",
       xdg_s.c_str(),
       {xdg_file},
       SETTINGS_NAMED,
       "/env.conf"},
      {"then XDG_CONFIG_HOME",
       nullptr,
       "",
       xdg_s.c_str(),
       {xdg_file, home_file, beside},
       SETTINGS_FOUND,
       xdg_file},
      {"~/.config when XDG_CONFIG_HOME is unset",
       nullptr,
       nullptr,
       nullptr,
       {xdg_file, home_file, beside},
       SETTINGS_FOUND,
       home_file},
      {"a relative XDG_CONFIG_HOME is ignored",
       nullptr,
       nullptr,
       "relative",
       {home_file},
       SETTINGS_FOUND,
       home_file},
      {"an XDG place without a file is passed",
       nullptr,
       nullptr,
       xdg_s.c_str(),
       {home_file, beside},
       SETTINGS_FOUND,
       beside},
      {"beside the program last",
       nullptr,
       nullptr,
       xdg_s.c_str(),
       {beside},
       SETTINGS_FOUND,
       beside},
  };
  // Unsets the variable for nullptr, since setenv needs a string; the 1 makes it replace a value
  // left by the case before.
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  char path[4096], looked_in[SETTINGS_PLACES_SIZE];
  set("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : c.present) make(f);
    set("BALLOT_UPLOAD", c.env);
    set("XDG_CONFIG_HOME", c.xdg_home);
    EXPECT_EQ(find_settings(c.named, path, sizeof path, looked_in, sizeof looked_in), c.place);
    EXPECT_EQ(std::string(path), c.path);
    // Just the files go; the empty directories may stay, as the search wants a file.
    for (const std::string& f : c.present) fs::remove(f);
  }

  set("BALLOT_UPLOAD", nullptr);
  set("XDG_CONFIG_HOME", xdg_s.c_str());
  // No file is left in the scratch directory or beside the program, so the search fails and has to
  // report its places.
  EXPECT_EQ(find_settings(nullptr, path, sizeof path, looked_in, sizeof looked_in),
            SETTINGS_MISSING);
  // The list is in search order, joined by a comma and a space. The place under HOME is not in it,
  // because XDG_CONFIG_HOME is set.
  EXPECT_EQ(std::string(looked_in), xdg_file + ", " + system_file + ", " + beside)
      << "every place it looked";

  if (may_use_etc) {
    // Files are added from the lower places upwards and none is taken away between the searches,
    // so each result shows one place winning over those below it that also have a file.
    make(system_file);
    make(beside);
    EXPECT_EQ(find_settings(nullptr, path, sizeof path, looked_in, sizeof looked_in),
              SETTINGS_FOUND);
    EXPECT_EQ(std::string(path), system_file) << "/etc before beside the program";
    make(xdg_file);
    EXPECT_EQ(find_settings(nullptr, path, sizeof path, looked_in, sizeof looked_in),
              SETTINGS_FOUND);
    EXPECT_EQ(std::string(path), xdg_file) << "the user's before the system's";
    // Taken away again, with the file beside the program, because neither lies in the scratch
    // directory that is removed below.
    fs::remove_all("/etc/ballot");
    fs::remove(beside);
  }
  unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(scratch);
}

}  // namespace
