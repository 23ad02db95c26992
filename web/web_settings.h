// The bridge's settings: every limit a public voting page needs, in one
// `key = value` file, each with a safe default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The smallest max_message a host may set: the page splits what it sends
// into messages no larger, so no setting can refuse a paste.
constexpr int MIN_MESSAGE_LIMIT = 64;
// The longest settings file read: far more than every key takes.
constexpr std::size_t WEB_SETTINGS_MAX_BYTES = 64 * 1024;

struct WebSettings {
  int max_voters = 50;                  // ballots running at once
  int max_per_address = 3;              // ballots at once from one address
  int max_per_address_per_minute = 10;  // ballots begun in any minute
  // TCP connections at once, in all and from one address (a trusted
  // proxy counts only in all); 0: what the descriptor limit allows.
  int max_connections = 0;
  int max_connections_per_address = 16;
  int idle_timeout = 900;          // seconds without a key before the connection ends
  int max_message = 4096;          // bytes in one message from the browser
  int max_keys_per_second = 1000;  // bytes a connection may type a second; more are dropped
  // Origins a connection may come from, e.g. https://vote.example.org;
  // none named means the page's own host only.
  std::vector<std::string> origins;
  // Reverse proxies whose X-Forwarded-For names the caller.
  std::vector<std::string> trusted_proxies;
  // The ballot's own settings file (BALLOT_UPLOAD for each ballot).
  std::string ballot_settings;
};

// Fills s from the text; on a fault leaves one line in *error.
bool parse_web_settings(std::string_view text, WebSettings* s, std::string* error);
// The same from a file, which must be a regular file of at most
// WEB_SETTINGS_MAX_BYTES.
bool read_web_settings(const std::string& path, WebSettings* s, std::string* error);
