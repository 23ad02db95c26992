// Whether a WebSocket may be opened from the page that asks: a browser
// names the page's origin, and only our own page may start a ballot.
#pragma once

#include <string>
#include <vector>

// origin and host as the request carries them (null when absent). With no
// allowed origins listed, the origin must be this host's own, over http
// or https.
bool origin_allowed(const char* origin, const char* host, const std::vector<std::string>& allowed);
