/*
 * Decides from a request's Origin and Host headers whether it may go on; a missing or empty header
 * is refused, and so is whatever matches no rule. origin_allowed compares whole strings, ignoring
 * case. host_allowed compares names and ports taken apart by split_host, which origin_host also
 * uses to check an origin's form.
 */
#include "web/origin_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <cctype>
#include <cstring>

// inet_pton takes no names, ports or brackets; the buffer has the size of the larger family, IPv6.
bool is_numeric_address(const std::string& s) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, s.c_str(), bytes) == 1 || inet_pton(AF_INET6, s.c_str(), bytes) == 1;
}

namespace {

// A plain prefix test, fit for a numeric listen address but not for a name out of a request.
bool is_loopback(const std::string& s) { return s == "::1" || s.rfind("127.", 0) == 0; }

bool is_wildcard(const std::string& s) { return s == "0.0.0.0" || s == "::"; }

// "host[:port]" split, the brackets of an IPv6 literal taken off; false
// when it is not of that form.
bool split_host(const std::string& text, std::string* name, std::string* port) {
  // "[::1]:8080" gives "::1" and "8080". An IPv6 address without brackets fails, because what
  // follows its first colon is not all digits.
  std::string h = text, p;
  if (!h.empty() && h.front() == '[') {
    const std::size_t close = h.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = h.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    p = rest.empty() ? "" : rest.substr(1);
    h = h.substr(1, close - 1);
  } else if (const std::size_t colon = h.find(':'); colon != std::string::npos) {
    p = h.substr(colon + 1);
    h.erase(colon);
  }
  if (h.empty()) return false;
  for (char c : p)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // Refuses a bare trailing colon, as in "host:". Bracketed text is exempt, since its colons may
  // belong to the address.
  if (text.find(':') != std::string::npos && text.front() != '[' && p.empty()) return false;
  *name = h;
  *port = p;
  return true;
}

}  // namespace

bool origin_allowed(const char* origin, const char* host, const std::vector<std::string>& allowed) {
  if (origin == nullptr || *origin == '\0') return false;
  if (!allowed.empty()) {
    for (const std::string& a : allowed)
      if (strcasecmp(a.c_str(), origin) == 0) return true;
    return false;
  }
  if (host == nullptr || *host == '\0') return false;
  for (const char* scheme : {"http://", "https://"})
    if (strcasecmp((scheme + std::string(host)).c_str(), origin) == 0) return true;
  return false;
}

const char* origin_host(const std::string& origin) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::size_t n = std::strlen(scheme);
    if (strncasecmp(origin.c_str(), scheme, n) != 0) continue;
    const std::string rest = origin.substr(n);
    std::string name, port;
    if (!split_host(rest, &name, &port)) return nullptr;
    // A path or user part ends up in the name or port and is refused by its characters; a colon
    // may stand only in a bracketed name.
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' &&
          !(c == ':' && rest.front() == '['))
        return nullptr;
    // Points into the caller's string, so it is valid only while that string lives unchanged.
    return origin.c_str() + n;
  }
  return nullptr;
}

bool host_allowed(const char* host, const std::vector<std::string>& allowed,
                  const ListenPlace& listen) {
  if (host == nullptr || *host == '\0') return false;
  std::string name, port;
  if (!split_host(host, &name, &port)) return false;
  // By name alone: a proxy may pass the name without the port (nginx's
  // $host), and a name is what a rebinding would change.
  for (const std::string& a : allowed) {
    std::string allowed_name, allowed_port;
    if (const char* h = origin_host(a); h != nullptr &&
                                        split_host(h, &allowed_name, &allowed_port) &&
                                        strcasecmp(allowed_name.c_str(), name.c_str()) == 0)
      return true;
  }
  // From here only the bridge's own address can match, and a port, if given, must be the one it
  // listens on.
  if (!port.empty() && port != std::to_string(listen.port)) return false;
  if (strcasecmp(name.c_str(), "localhost") == 0)
    return is_loopback(listen.address) || is_wildcard(listen.address);
  if (!is_numeric_address(name)) return false;
  // Compared as text: another spelling of the same IPv6 address does not match unless the bridge
  // listens on all addresses.
  return is_wildcard(listen.address) || name == listen.address;
}
