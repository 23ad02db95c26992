/*
 * Turns `key = value` text into a WebSettings, one line at a time. Numeric keys go through a table
 * that gives each its field and bounds; the others are matched by name. Values are stored as their
 * lines are read, so after a failure the struct holds the lines before the fault, and the caller
 * must not go on with it as if complete.
 */
#include "web/web_settings.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The member pointer lets one loop check and store every numeric setting, so a new one needs just
// a row in the table.
struct NumberKey {
  const char* key;
  int WebSettings::*field;
  int min, max;
};

// Bounds keep a typing slip from opening the door wide or shutting it.
const NumberKey NUMBER_KEYS[] = {
    {"max_voters", &WebSettings::max_voters, 1, 10000},
    {"max_per_address", &WebSettings::max_per_address, 1, 1000},
    {"max_per_address_per_minute", &WebSettings::max_per_address_per_minute, 1, 100000},
    {"idle_timeout", &WebSettings::idle_timeout, 1, 86400},
    {"max_message", &WebSettings::max_message, 64, 1048576},
};

// Strips a carriage return too, so files with CRLF line ends parse the same.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// An empty value gives an empty list, which for origins means the page's own host only.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Only printable ASCII goes into an error line.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

}  // namespace

bool parse_web_settings(std::string_view text, WebSettings* s, std::string* error) {
  int line_no = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline leaves nothing behind, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank lines are skipped, so the number matches what an editor shows.
    ++line_no;
    // A # starts a comment anywhere, even inside a value: "max_voters = 20 # busy" is read as
    // "max_voters = 20".
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::string at = "line " + std::to_string(line_no) + ": ";
    // The first = splits the line, so a value may hold more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *error = at + "expected key = value";
      return false;
    }
    const std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    bool known = false;
    for (const NumberKey& k : NUMBER_KEYS) {
      if (key != k.key) continue;
      known = true;
      int n = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
      // "50x", an empty value and a number too big for int all fail here, as does one out of
      // bounds, such as 0 for max_voters.
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < k.min || n > k.max) {
        *error = at + k.key + " must be a whole number from " + std::to_string(k.min) + " to " +
                 std::to_string(k.max);
        return false;
      }
      // A key given twice keeps its last value.
      s->*k.field = n;
    }
    if (known) continue;
    if (key == "origins") {
      s->origins = words(value);
    } else if (key == "trusted_proxies") {
      s->trusted_proxies = words(value);
    } else if (key == "ballot_settings") {
      s->ballot_settings = std::string(value);
    } else {
      *error = at + "unknown setting \"" + shown(key) + "\"";
      return false;
    }
  }
  return true;
}

bool read_web_settings(const std::string& path, WebSettings* s, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!parse_web_settings(text, s, error)) {
    *error = path + ", " + *error;
    return false;
  }
  return true;
}
