#include "app/upload_settings.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/executable_directory.h"
#include "app/settings_search.h"
#include "common/exit_status.h"
#include "common/regular_file.h"
#include "common/shown_text.h"
#include "console/cp437.h"
#include "console/printf_format.h"

UploadSettings upload_settings;

namespace {

enum Key {
  BOARD_NAME,
  BOARD_PHONE,
  BOARD_LOGIN,
  BOARD_PASSWORD,
  UPLOAD_CHANNEL,
  UPLOAD_BOT,
  BALLOT_DIR,
  MAX_VOTERS,
  VOTE_KEYS,
  IDLE_MINUTES,
  IDLE_SECONDS,
  KEY_COUNT
};

// The upload keys are what the upload notice shows: a run with a spool
// shows none of them.
enum Need { UPLOAD, OPTIONAL };

struct KeyRow {
  const char* name;
  Need need;
};

constexpr KeyRow KEYS[KEY_COUNT] = {
    {"board_name", UPLOAD},     {"board_phone", UPLOAD},    {"board_login", UPLOAD},
    {"board_password", UPLOAD}, {"upload_channel", UPLOAD}, {"upload_bot", UPLOAD},
    {"ballot_dir", OPTIONAL},   {"max_voters", OPTIONAL},   {"vote_keys", OPTIONAL},
    {"idle_minutes", OPTIONAL}, {"idle_seconds", OPTIONAL},
};

// A door run's limit on time without a key: a day at most; idle_seconds
// is the same limit to the second, for tests.
constexpr long IDLE_MINUTES_DEFAULT = 10;
constexpr long IDLE_MINUTES_MAX = 24 * 60;
constexpr long SECONDS_PER_MINUTE = 60;

char* text_value(UploadSettings* s, Key k) {
  switch (k) {
    case BOARD_NAME:
      return s->board_name;
    case BOARD_LOGIN:
      return s->board_login;
    case BOARD_PASSWORD:
      return s->board_password;
    case UPLOAD_CHANNEL:
      return s->upload_channel;
    case UPLOAD_BOT:
      return s->upload_bot;
    default:
      return nullptr;
  }
}

// The longest settings file read: far more than six values need.
constexpr std::size_t FILE_MAX = 64 * 1024;
char file_text[FILE_MAX];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The console acts on these codes instead of showing their glyphs (the
// bullet, the inverse circles and the note), so a value holding one would
// not print as it stands.
constexpr unsigned char CONSOLE_CONTROLS[] = {'\a', '\b', '\n', '\r'};

// Converts UTF-8 text into code page 437; false (with the reason) when a
// character can't be shown or is a control character.
bool to_cp437(const char* s, std::size_t n, char* out, const char** why) {
  std::size_t len = 0;
  std::size_t i = 0;
  while (i < n) {
    long u = -1;
    i += utf8_decode(reinterpret_cast<const unsigned char*>(s + i), n - i, &u);
    if (u < 0) {
      *why = "is not valid UTF-8";
      return false;
    }
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
      *why = "holds a control character";
      return false;
    }
    const int b = unicode_to_cp437(static_cast<char32_t>(u));
    if (b < 0) {
      *why = "holds a character that code page 437 cannot show";
      return false;
    }
    if (std::memchr(CONSOLE_CONTROLS, b, sizeof CONSOLE_CONTROLS) != nullptr) {
      *why = "holds a character whose code the console takes as a control";
      return false;
    }
    if (len == SETTING_MAX) {
      *why = "is too long";
      return false;
    }
    out[len++] = static_cast<char>(b);
  }
  out[len] = '\0';
  return true;
}

// Three groups of digits, each pair separated by one full stop, blank or
// hyphen.
bool split_phone(const char* v, char groups[3][PHONE_GROUP_MAX + 1]) {
  int g = 0;
  int len = 0;
  for (const char* p = v;; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (len == PHONE_GROUP_MAX) return false;
      groups[g][len++] = *p;
      continue;
    }
    if (len == 0) return false;
    groups[g][len] = '\0';
    if (*p == '\0') return g == 2;
    if ((*p != '.' && *p != ' ' && *p != '-') || g == 2) return false;
    ++g;
    len = 0;
  }
}

constexpr long MAX_VOTERS_LIMIT = 100000;

// A decimal count from 1 to max.
bool parse_count(const char* v, std::size_t n, long max, long* out) {
  long count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    count = count * 10 + (v[i] - '0');
    if (count > max) return false;
  }
  *out = count;
  return n > 0 && count > 0;
}

// A path is kept as the bytes it is, for the file system; only control
// characters are refused, as they would reach the voter's terminal in a
// message.
bool copy_path(const char* v, std::size_t n, char* out, const char** why) {
  if (n > BALLOT_DIR_MAX) {
    *why = "is too long";
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c < 0x20 || c == 0x7F) {
      *why = "holds a control character";
      return false;
    }
  }
  std::memcpy(out, v, n);
  out[n] = '\0';
  return true;
}

// One error line: the file, the line where there is one, the fault.
PRINTF_FORMAT(4, 5)
bool fail(char* error, const char* file_name, int line_no, const char* format, ...) {
  const int used = line_no > 0
                       ? std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: ", file_name, line_no)
                       : std::snprintf(error, SETTINGS_ERROR_MAX, "%s: ", file_name);
  if (used < 0 || static_cast<std::size_t>(used) >= SETTINGS_ERROR_MAX) return false;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error + used, SETTINGS_ERROR_MAX - static_cast<std::size_t>(used), format, args);
  va_end(args);
  return false;
}

void (*refuse_run)(const char* line, int status);

// Ends the run before the screen is touched, with one line: through the
// caller's refuse_run, else on standard error.
[[noreturn]] PRINTF_FORMAT(2, 3) void die(int status, const char* format, ...) {
  char line[SETTINGS_ERROR_MAX + 64];
  std::snprintf(line, sizeof line, "ballot: ");
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + 8, sizeof line - 8, format, args);
  va_end(args);
  if (refuse_run != nullptr) refuse_run(line, status);
  std::fprintf(stderr, "%s\n", line);
  std::exit(status);
}

}  // namespace

bool parse_upload_settings(const char* text, std::size_t length, const char* file_name,
                           bool spool_given, UploadSettings* out, char* error) {
  bool seen[KEY_COUNT] = {};
  int line_no = 0;
  std::size_t pos = 0;
  // Some editors begin a UTF-8 file with a byte order mark.
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  upload_settings_defaults(out);
  while (pos < length) {
    ++line_no;
    std::size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    const char* line = text + pos;
    std::size_t n = end - pos;
    pos = end + 1;
    if (n > 0 && line[n - 1] == '\r') --n;
    std::size_t a = 0;
    while (a < n && is_blank(line[a])) ++a;
    if (a == n || line[a] == '#') continue;
    const char* eq = static_cast<const char*>(std::memchr(line, '=', n));
    if (eq == nullptr) return fail(error, file_name, line_no, "expected \"key = value\"");
    std::size_t key_end = static_cast<std::size_t>(eq - line);
    while (key_end > a && is_blank(line[key_end - 1])) --key_end;
    std::size_t v = static_cast<std::size_t>(eq - line) + 1;
    while (v < n && is_blank(line[v])) ++v;
    std::size_t v_end = n;
    while (v_end > v && is_blank(line[v_end - 1])) --v_end;

    int key = -1;
    for (int k = 0; k < KEY_COUNT; ++k)
      if (key_end - a == std::strlen(KEYS[k].name) &&
          std::memcmp(line + a, KEYS[k].name, key_end - a) == 0)
        key = k;
    if (key < 0) {
      char shown[SHOWN_TEXT_SIZE];
      show_text(line + a, key_end - a, shown);
      return fail(error, file_name, line_no, "unknown key \"%s\"", shown);
    }
    const char* name = KEYS[key].name;
    if (seen[key]) return fail(error, file_name, line_no, "%s is given twice", name);
    seen[key] = true;
    if (v == v_end) return fail(error, file_name, line_no, "%s is empty", name);
    const char* why = nullptr;
    if (key == MAX_VOTERS || key == IDLE_MINUTES || key == IDLE_SECONDS) {
      const long max = key == MAX_VOTERS     ? MAX_VOTERS_LIMIT
                       : key == IDLE_MINUTES ? IDLE_MINUTES_MAX
                                             : IDLE_MINUTES_MAX * SECONDS_PER_MINUTE;
      long count = 0;
      if (!parse_count(line + v, v_end - v, max, &count))
        return fail(error, file_name, line_no, "%s must be a whole number from 1 to %ld", name,
                    max);
      if (key == MAX_VOTERS) out->max_voters = static_cast<int>(count);
      if (key == IDLE_MINUTES) out->idle_seconds = count * SECONDS_PER_MINUTE;
      if (key == IDLE_SECONDS) out->idle_seconds = count;
      continue;
    }
    if (key == BALLOT_DIR || key == VOTE_KEYS) {
      if (!copy_path(line + v, v_end - v, key == BALLOT_DIR ? out->ballot_dir : out->vote_keys,
                     &why))
        return fail(error, file_name, line_no, "the value of %s %s", name, why);
      continue;
    }
    char value[SETTING_MAX + 1];
    if (!to_cp437(line + v, v_end - v, value, &why))
      return fail(error, file_name, line_no, "the value of %s %s", name, why);
    if (key == BOARD_PHONE) {
      if (!split_phone(value, out->board_phone))
        return fail(
            error, file_name, line_no,
            "board_phone must be three groups of digits separated by \".\", \" \" or \"-\"");
    } else {
      std::strcpy(text_value(out, static_cast<Key>(key)), value);
    }
  }
  if (seen[IDLE_MINUTES] && seen[IDLE_SECONDS])
    return fail(error, file_name, 0, "give idle_minutes or idle_seconds, not both");
  const bool spool = spool_given || seen[BALLOT_DIR];
  // The cap is kept in the spool; without one it would silently not hold.
  for (Key k : {MAX_VOTERS, VOTE_KEYS})
    if (seen[k] && !spool)
      return fail(error, file_name, 0, "%s needs a spool (ballot_dir or --ballots)", KEYS[k].name);
  for (int k = 0; k < KEY_COUNT; ++k) {
    if (!seen[k] && KEYS[k].need == UPLOAD && !spool)
      return fail(error, file_name, 0, "%s is missing", KEYS[k].name);
  }
  return true;
}

void upload_settings_defaults(UploadSettings* out) {
  std::memset(out, 0, sizeof *out);
  out->idle_seconds = IDLE_MINUTES_DEFAULT * SECONDS_PER_MINUTE;
}

void load_upload_settings(const char* named, bool spool_given,
                          void (*refuse)(const char* line, int status)) {
  refuse_run = refuse;
  char path[4096];
  char looked_in[SETTINGS_PLACES_SIZE];
  const SettingsPlace place = find_settings(named, path, sizeof path, looked_in, sizeof looked_in);
  // A spool needs none of the upload values: the defaults are a whole
  // setting. A file named but missing is still an error.
  if (place == SETTINGS_MISSING && spool_given) {
    upload_settings_defaults(&upload_settings);
    return;
  }
  if (place == SETTINGS_MISSING)
    die(EXIT_SETTINGS_ERROR, "no settings file; looked for %s", looked_in);
  std::size_t length = 0;
  switch (read_regular_file(path, file_text, FILE_MAX, &length)) {
    case FILE_READ:
      break;
    case FILE_UNREADABLE:
      // A file the voter or sysop named that can't be read is a file error;
      // one the search found and can't read, a settings error.
      die(place == SETTINGS_NAMED ? EXIT_UNREADABLE_FILE : EXIT_SETTINGS_ERROR,
          "%s: cannot read the upload settings: %s", path, std::strerror(errno));
    case FILE_NOT_REGULAR:
      die(EXIT_SETTINGS_ERROR, "%s: the upload settings must be a regular file", path);
    case FILE_TOO_LARGE:
      die(EXIT_SETTINGS_ERROR, "%s: the upload settings file is too large", path);
  }
  char error[SETTINGS_ERROR_MAX];
  if (!parse_upload_settings(file_text, length, path, spool_given, &upload_settings, error))
    die(EXIT_SETTINGS_ERROR, "%s", error);
}
