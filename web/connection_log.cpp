/*
 * Writes each event as one line to standard error and flushes it at once.
 */
#include "web/connection_log.h"

#include <cstdio>

namespace {

std::string utc(std::time_t t) {
  char buf[32];
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

void log_connection(const std::string& address, std::time_t start, std::time_t end,
                    const std::string& outcome) {
  // Both utc() calls return strings of their own, which live until fprintf is done with their
  // characters.
  std::fprintf(stderr, "connection %s start=%s end=%s outcome=%s\n", address.c_str(),
               utc(start).c_str(), utc(end).c_str(), outcome.c_str());
  std::fflush(stderr);
}

void log_bridge(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
