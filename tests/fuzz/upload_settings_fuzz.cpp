// Any settings file: it gives either settings the upload notice can show,
// or one error line.
//
// Settings that can be shown: every value is there (the upload values may
// be left out only where there is a spool), no longer than its limit, and
// prints through the console as the very characters it holds (nothing the
// console would take as a control); the phone groups are digits; the spool
// path holds no control character. Written back as a file, they read in
// again the same. An error is
// one line of printable characters that names the file, and would leave a
// terminal as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/upload_settings.h"
#include "console/conio.h"
#include "console/cp437.h"
#include "console/video.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr const char* FILE_NAME = "up.conf";
constexpr unsigned char UNWRITTEN = 0xA5;

bool terminated_within(const char* s, std::size_t size) {
  return std::memchr(s, '\0', size) != nullptr;
}

void check_prints_as_itself(const char* value) {
  const std::size_t n = std::strlen(value);
  fuzz_require(n >= 1 && n <= SETTING_MAX, "a value is empty or too long");
  console_reset();
  cputs(value);
  bool same = true;
  for (std::size_t i = 0; i < n; ++i)
    same = same && screenaddr[2 * i] == static_cast<unsigned char>(value[i]);
  fuzz_require(same && console.y == 1 + static_cast<int>(n) / SCREEN_COLS &&
                   console.x == 1 + static_cast<int>(n) % SCREEN_COLS,
               "a value does not print as the characters it holds");
}

void append_utf8(std::string& file, const char* value) {
  for (const char* p = value; *p != '\0'; ++p) {
    char bytes[4];
    file.append(bytes, utf8_encode(cp437_to_unicode(static_cast<unsigned char>(*p)), bytes));
  }
}

std::string as_file(const UploadSettings& s) {
  const struct {
    const char* key;
    const char* value;
  } lines[] = {
      {"board_name", s.board_name},         {"board_login", s.board_login},
      {"board_password", s.board_password}, {"upload_channel", s.upload_channel},
      {"upload_bot", s.upload_bot},
  };
  std::string file;
  for (const auto& l : lines) {
    if (*l.value == '\0') continue;
    file += l.key;
    file += " = ";
    append_utf8(file, l.value);
    file += "\n";
  }
  if (s.board_phone[0][0] != '\0')
    file += std::string("board_phone = ") + s.board_phone[0] + "-" + s.board_phone[1] + "-" +
            s.board_phone[2] + "\n";
  if (s.ballot_dir[0] != '\0') file += std::string("ballot_dir = ") + s.ballot_dir + "\n";
  if (s.max_voters != 0) file += "max_voters = " + std::to_string(s.max_voters) + "\n";
  if (s.vote_keys[0] != '\0') file += std::string("vote_keys = ") + s.vote_keys + "\n";
  file += "idle_seconds = " + std::to_string(s.idle_seconds) + "\n";
  return file;
}

void check_settings(const UploadSettings& s) {
  fuzz_require(terminated_within(s.ballot_dir, BALLOT_DIR_MAX + 1),
               "the spool path is not terminated");
  const bool spool = s.ballot_dir[0] != '\0';
  for (const char* p = s.ballot_dir; *p != '\0'; ++p)
    fuzz_require(static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F,
                 "the spool path holds a control character");
  fuzz_require(s.max_voters >= 0, "a negative max_voters");
  fuzz_require(terminated_within(s.vote_keys, BALLOT_DIR_MAX + 1),
               "the vote key file's path is not terminated");
  fuzz_require(s.idle_seconds > 0, "no idle limit");
  const char* texts[] = {s.board_name, s.board_login, s.board_password, s.upload_channel,
                         s.upload_bot};
  for (const char* t : texts) {
    fuzz_require(terminated_within(t, SETTING_MAX + 1), "a value is not terminated");
    if (spool && *t == '\0') continue;
    check_prints_as_itself(t);
  }
  for (const char* group : s.board_phone) {
    fuzz_require(terminated_within(group, PHONE_GROUP_MAX + 1), "a phone group is not terminated");
    const std::size_t n = std::strlen(group);
    if (spool && s.board_phone[0][0] == '\0' && n == 0) continue;
    fuzz_require(n >= 1 && std::strspn(group, "0123456789") == n, "a phone group is not digits");
  }
  const std::string file = as_file(s);
  UploadSettings again;
  char error[SETTINGS_ERROR_MAX];
  fuzz_require(parse_upload_settings(file.data(), file.size(), FILE_NAME, false, &again, error),
               "the settings written back do not read");
  fuzz_require(std::memcmp(&again, &s, sizeof s) == 0,
               "the settings written back read differently");
}

void check_error(const char* error) {
  fuzz_require(terminated_within(error, SETTINGS_ERROR_MAX), "the error is not terminated");
  const std::size_t prefix = std::strlen(FILE_NAME);
  fuzz_require(std::strncmp(error, FILE_NAME, prefix) == 0 && error[prefix] == ':',
               "the error does not name the file");
  fuzz_require(std::strlen(error) > prefix + 2, "the error says nothing");
  // Shown as UTF-8 on the voter's terminal: no C0 or C1 control may reach
  // it, not even encoded.
  const std::size_t n = std::strlen(error);
  for (std::size_t i = 0; i < n;) {
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(error + i), n - i, &u);
    fuzz_require(u >= 0, "the error is not valid UTF-8");
    fuzz_require(u >= 0x20 && !(u >= 0x7F && u < 0xA0), "the error holds a control character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly as long as the file: the parser must not look for a NUL.
  const std::vector<char> text(data, data + size);
  UploadSettings s;
  std::memset(&s, UNWRITTEN, sizeof s);
  char error[SETTINGS_ERROR_MAX];
  std::memset(error, UNWRITTEN, sizeof error);
  if (parse_upload_settings(text.data(), text.size(), FILE_NAME, false, &s, error)) {
    check_settings(s);
  } else {
    check_error(error);
  }
  return 0;
}
