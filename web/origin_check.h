// Whether a WebSocket may be opened from the page that asks: a browser
// names the page's origin, and only our own page may start a ballot. And
// whether a request is for this server at all: the Host it names, which a
// rebinding of a stranger's name to this address cannot change.
#pragma once

#include <string>
#include <vector>

// origin and host as the request carries them (null when absent). With no
// allowed origins listed, the origin must be this host's own, over http
// or https.
bool origin_allowed(const char* origin, const char* host, const std::vector<std::string>& allowed);

// The "host[:port]" of an origin "http://host[:port]" or
// "https://host[:port]", pointing into origin; null when it is not one.
const char* origin_host(const std::string& origin);

// A numeric IPv4 or IPv6 address, no brackets.
bool is_numeric_address(const std::string& s);

// Where the bridge listens, for the Host check.
struct ListenPlace {
  std::string address;  // numeric, no brackets
  int port = 0;
};

// Host names one of the allowed origins' host names (any port), or the
// listen address itself (any numeric address when it listens on all of
// them, and localhost on loopback) with its port or none: never a name
// that someone else's DNS may point here.
bool host_allowed(const char* host, const std::vector<std::string>& allowed,
                  const ListenPlace& listen);
