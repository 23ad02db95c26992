#include "app/upload_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/executable_directory.h"
#include "console/cp437.h"

UploadSettings upload_settings;

namespace {

enum Key { BOARD_NAME, BOARD_PHONE, BOARD_LOGIN, BOARD_PASSWORD, UPLOAD_CHANNEL, UPLOAD_BOT, KEY_COUNT };

constexpr const char* KEY_NAMES[KEY_COUNT] = {
    "board_name", "board_phone", "board_login", "board_password", "upload_channel", "upload_bot",
};

char* text_value(UploadSettings* s, Key k) {
  switch (k) {
    case BOARD_NAME: return s->board_name;
    case BOARD_LOGIN: return s->board_login;
    case BOARD_PASSWORD: return s->board_password;
    case UPLOAD_CHANNEL: return s->upload_channel;
    case UPLOAD_BOT: return s->upload_bot;
    default: return nullptr;
  }
}

// The longest settings file read: far more than six values need.
constexpr std::size_t FILE_MAX = 64 * 1024;
char file_text[FILE_MAX + 1];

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

// How much of an unknown key the error repeats, and the room it takes
// with every byte written as \xNN.
constexpr std::size_t KEY_SHOWN_MAX = 40;
constexpr std::size_t KEY_SHOWN_SIZE = 4 * KEY_SHOWN_MAX + 1;

// The error line goes to the voter's terminal, so a byte of the key
// outside printable ASCII is written as \xNN rather than sent as it is.
void show_key(const char* key, std::size_t n, char* out) {
  if (n > KEY_SHOWN_MAX) n = KEY_SHOWN_MAX;
  char* o = out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c >= 0x20 && c < 0x7F) {
      *o++ = static_cast<char>(c);
    } else {
      std::snprintf(o, 5, "\\x%02X", c);
      o += 4;
    }
  }
  *o = '\0';
}

}  // namespace

bool parse_upload_settings(const char* text, std::size_t length, const char* file_name, UploadSettings* out,
                           char* error) {
  bool seen[KEY_COUNT] = {};
  int line_no = 0;
  std::size_t pos = 0;
  // Some editors begin a UTF-8 file with a byte order mark.
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  std::memset(out, 0, sizeof *out);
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
    if (eq == nullptr) {
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: expected \"key = value\"", file_name, line_no);
      return false;
    }
    std::size_t key_end = static_cast<std::size_t>(eq - line);
    while (key_end > a && is_blank(line[key_end - 1])) --key_end;
    std::size_t v = static_cast<std::size_t>(eq - line) + 1;
    while (v < n && is_blank(line[v])) ++v;
    std::size_t v_end = n;
    while (v_end > v && is_blank(line[v_end - 1])) --v_end;

    int key = -1;
    for (int k = 0; k < KEY_COUNT; ++k)
      if (key_end - a == std::strlen(KEY_NAMES[k]) && std::memcmp(line + a, KEY_NAMES[k], key_end - a) == 0) key = k;
    if (key < 0) {
      char shown[KEY_SHOWN_SIZE];
      show_key(line + a, key_end - a, shown);
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: unknown key \"%s\"", file_name, line_no, shown);
      return false;
    }
    if (seen[key]) {
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: %s is given twice", file_name, line_no, KEY_NAMES[key]);
      return false;
    }
    seen[key] = true;
    if (v == v_end) {
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: %s is empty", file_name, line_no, KEY_NAMES[key]);
      return false;
    }
    char value[SETTING_MAX + 1];
    const char* why = nullptr;
    if (!to_cp437(line + v, v_end - v, value, &why)) {
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s:%d: the value of %s %s", file_name, line_no, KEY_NAMES[key], why);
      return false;
    }
    if (key == BOARD_PHONE) {
      if (!split_phone(value, out->board_phone)) {
        std::snprintf(error, SETTINGS_ERROR_MAX,
                      "%s:%d: board_phone must be three groups of digits separated by \".\", \" \" or \"-\"",
                      file_name, line_no);
        return false;
      }
    } else {
      std::strcpy(text_value(out, static_cast<Key>(key)), value);
    }
  }
  for (int k = 0; k < KEY_COUNT; ++k) {
    if (!seen[k]) {
      std::snprintf(error, SETTINGS_ERROR_MAX, "%s: %s is missing", file_name, KEY_NAMES[k]);
      return false;
    }
  }
  return true;
}

bool upload_settings_path(char* path, std::size_t size) {
  const char* env = std::getenv("BALLOT_UPLOAD");
  if (env != nullptr && *env != '\0') {
    if (std::strlen(env) >= size) return false;
    std::strcpy(path, env);
    return true;
  }
  if (!executable_directory(path, size)) return false;
  const char* leaf = "upload.conf";
  const std::size_t dir_len = std::strlen(path);
  if (dir_len + std::strlen(leaf) >= size) return false;
  std::strcpy(path + dir_len, leaf);
  return true;
}

void load_upload_settings() {
  char path[4096];
  if (!upload_settings_path(path, sizeof path)) {
    std::fprintf(stderr, "ballot: cannot tell where the upload settings file is\n");
    std::exit(2);
  }
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "ballot: %s: cannot read the upload settings: %s\n", path, std::strerror(errno));
    std::exit(2);
  }
  // One byte more than the limit is asked for, so a longer file shows.
  const std::size_t length = std::fread(file_text, 1, FILE_MAX + 1, f);
  if (std::ferror(f)) {
    std::fprintf(stderr, "ballot: %s: cannot read the upload settings: %s\n", path, std::strerror(errno));
    std::exit(2);
  }
  std::fclose(f);
  if (length > FILE_MAX) {
    std::fprintf(stderr, "ballot: %s: the upload settings file is too large\n", path);
    std::exit(2);
  }
  char error[SETTINGS_ERROR_MAX];
  if (!parse_upload_settings(file_text, length, path, &upload_settings, error)) {
    std::fprintf(stderr, "ballot: %s\n", error);
    std::exit(2);
  }
}
