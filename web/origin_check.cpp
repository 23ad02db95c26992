/*
 * Compares a request's origin, ignoring case, with the listed origins or, when none are listed,
 * with the request's own host.
 */
#include "web/origin_check.h"

#include <strings.h>

bool origin_allowed(const char* origin, const char* host, const std::vector<std::string>& allowed) {
  if (origin == nullptr || *origin == '\0') return false;
  if (!allowed.empty()) {
    for (const std::string& a : allowed)
      if (strcasecmp(a.c_str(), origin) == 0) return true;
    // A list replaces the same-host rule, it doesn't add to it.
    return false;
  }
  if (host == nullptr || *host == '\0') return false;
  for (const char* scheme : {"http://", "https://"})
    if (strcasecmp((scheme + std::string(host)).c_str(), origin) == 0) return true;
  return false;
}
