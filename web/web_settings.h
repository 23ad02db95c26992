// The bridge's settings: every limit a public voting page needs, in one
// `key = value` file, each with a safe default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct WebSettings {
  int max_voters = 50;                  // ballots running at once
  int max_per_address = 3;              // connections at once from one address
  int max_per_address_per_minute = 10;  // connections begun in any minute
  int idle_timeout = 900;               // seconds without a key before the connection ends
  int max_message = 4096;               // bytes in one message from the browser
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
bool read_web_settings(const std::string& path, WebSettings* s, std::string* error);
