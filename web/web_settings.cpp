/*
 * Turns the settings text into a WebSettings, one line at a time. The file is read whole into
 * memory, each line loses its # comment and outer spaces, and the key is looked up in tables that
 * pair it with a field and a check. The first fault stops the parse, and each layer puts its own
 * context before the error. Lines already applied stay applied, so a caller should not use the
 * settings after a false return.
 */
#include "web/web_settings.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "common/regular_file.h"
#include "web/origin_check.h"

namespace {

struct NumberKey {
  const char* key;
  int WebSettings::*field;
  // Both ends are allowed. max_connections starts at 1, so its default 0, which means as many as
  // the descriptor limit allows, comes only from leaving the key out.
  int min, max;
};

// Bounds keep a typing slip from opening the door wide or shutting it.
const NumberKey NUMBER_KEYS[] = {
    {"max_voters", &WebSettings::max_voters, 1, 10000},
    {"max_per_address", &WebSettings::max_per_address, 1, 1000},
    {"max_per_address_per_minute", &WebSettings::max_per_address_per_minute, 1, 100000},
    {"max_connections", &WebSettings::max_connections, 1, 100000},
    {"max_connections_per_address", &WebSettings::max_connections_per_address, 1, 100000},
    {"idle_timeout", &WebSettings::idle_timeout, 1, 86400},
    {"max_message", &WebSettings::max_message, MIN_MESSAGE_LIMIT, 1048576},
    {"max_keys_per_second", &WebSettings::max_keys_per_second, 10, 1000000},
};

struct ListKey {
  const char* key;
  std::vector<std::string> WebSettings::*field;
  bool (*valid)(const std::string&);
  const char* wanted;  // what a word must be, for the error
};

bool is_origin(const std::string& s) { return origin_host(s) != nullptr; }

const ListKey LIST_KEYS[] = {
    {"origins", &WebSettings::origins, is_origin,
     "an origin, http:// or https:// and a host with an optional :port, nothing after"},
    {"trusted_proxies", &WebSettings::trusted_proxies, is_numeric_address,
     "a numeric IPv4 or IPv6 address"},
};

const char* const TEXT_KEYS[] = {"ballot_settings"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits on whitespace only, so a comma stays part of its word. An empty value gives an empty
// list, which set_key accepts.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Only printable ASCII goes into an error line.
std::string shown(std::string_view s) {
  std::string out;
  // Cut to 40 characters, so a long value can't swamp the error line.
  for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// Sets one key; false with *error for a bad value.
bool set_key(std::string_view key, std::string_view value, WebSettings* s, std::string* error) {
  for (const NumberKey& k : NUMBER_KEYS) {
    if (key != k.key) continue;
    int n = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first character that isn't a digit, so the pointer test is what
    // refuses "12x" or "1.5". An empty value, a leading plus and a number too big for int are
    // refused too.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < k.min || n > k.max) {
      *error = std::string(k.key) + " must be a whole number from " + std::to_string(k.min) +
               " to " + std::to_string(k.max);
      return false;
    }
    s->*k.field = n;
    return true;
  }
  for (const ListKey& k : LIST_KEYS) {
    if (key != k.key) continue;
    // Checked in full before it is stored, so one bad word leaves the field as it was.
    std::vector<std::string> list = words(value);
    for (const std::string& w : list)
      if (!k.valid(w)) {
        *error = std::string(k.key) + ": \"" + shown(w) + "\" is not " + k.wanted;
        return false;
      }
    s->*k.field = std::move(list);
    return true;
  }
  if (key == TEXT_KEYS[0]) {
    s->ballot_settings = std::string(value);
    return true;
  }
  *error = "unknown setting \"" + shown(key) + "\"";
  return false;
}

}  // namespace

bool parse_web_settings(std::string_view text, WebSettings* s, std::string* error) {
  int line_no = 0;
  std::vector<std::pair<std::string, int>> seen;  // each key and the line it was set on
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    // A # starts a comment anywhere on the line, so no value can contain one.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::string at = "line " + std::to_string(line_no) + ": ";
    // The first = divides the line, so later ones belong to the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *error = at + "expected key = value";
      return false;
    }
    const std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (!set_key(key, value, s, error)) {
      *error = at + *error;
      return false;
    }
    // A second value would silently win over the first: the host meant one.
    for (const auto& [k, first] : seen)
      if (k == key) {
        *error =
            at + std::string(key) + " is set again (first on line " + std::to_string(first) + ")";
        return false;
      }
    // Keys are noted only once set, with their line numbers, for the error about a repeat.
    seen.emplace_back(std::string(key), line_no);
  }
  return true;
}

bool read_web_settings(const std::string& path, WebSettings* s, std::string* error) {
  std::string text(WEB_SETTINGS_MAX_BYTES, '\0');
  std::size_t length = 0;
  switch (read_regular_file(path.c_str(), text.data(), text.size(), &length)) {
    case FILE_READ:
      break;
    case FILE_UNREADABLE:
      *error = "cannot read " + path;
      return false;
    case FILE_NOT_REGULAR:
      *error = path + " is not a regular file";
      return false;
    case FILE_TOO_LARGE:
      *error = path + " is larger than " + std::to_string(WEB_SETTINGS_MAX_BYTES / 1024) + " KB";
      return false;
  }
  // Must come before the parse, or the unused zero bytes of the buffer would be read as one more
  // line.
  text.resize(length);
  if (!parse_web_settings(text, s, error)) {
    *error = path + ", " + *error;
    return false;
  }
  return true;
}
