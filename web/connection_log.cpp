/*
 * Writes log lines to standard error, flushing after each, and thins out repeats by kind. A shared
 * table keeps for each kind when a line was last written and what has been held back since.
 * log_repeated fills it; log_repeated_flush writes what is still held and drops quiet kinds.
 * Nothing locks the table, so both belong on one thread.
 */
#include "web/connection_log.h"

#include <cstdio>
#include <unordered_map>

namespace {

constexpr long long REPEAT_INTERVAL_MS = 1000;
// Kinds are few (refusals and errors, not addresses), but a bound keeps a
// caller-made kind from growing the table.
constexpr std::size_t MAX_KINDS = 256;

struct Repeat {
  long long last_ms = 0;
  long left_out = 0;
  std::string line;  // the last one left out
};

std::unordered_map<std::string, Repeat> repeats;

std::string utc(std::time_t t) {
  char buf[32];
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string with_count(const std::string& line, long left_out) {
  if (left_out == 0) return line;
  return line + " (and " + std::to_string(left_out) + " more like it in the last second)";
}

}  // namespace

void log_connection(const std::string& address, std::time_t start, std::time_t end,
                    const std::string& outcome) {
  std::fprintf(stderr, "connection %s start=%s end=%s outcome=%s\n", address.c_str(),
               utc(start).c_str(), utc(end).c_str(), outcome.c_str());
  std::fflush(stderr);
}

void log_bridge(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void log_repeated(const std::string& kind, const std::string& line, long long now_ms) {
  auto it = repeats.find(kind);
  if (it == repeats.end()) {
    // A time one interval ahead makes the entries count as quiet, so the full table is emptied,
    // held lines written first.
    if (repeats.size() >= MAX_KINDS) log_repeated_flush(now_ms + REPEAT_INTERVAL_MS);
    log_bridge(line);
    repeats[kind].last_ms = now_ms;
    return;
  }
  Repeat& r = it->second;
  if (now_ms - r.last_ms < REPEAT_INTERVAL_MS) {
    ++r.left_out;
    r.line = line;
    return;
  }
  // Lines at 0, 200, 900 and 1000 ms: the first is written, two are held, the fourth is written
  // with "2 more".
  log_bridge(with_count(line, r.left_out));
  r.last_ms = now_ms;
  r.left_out = 0;
}

void log_repeated_flush(long long now_ms) {
  for (auto it = repeats.begin(); it != repeats.end();) {
    Repeat& r = it->second;
    if (now_ms - r.last_ms < REPEAT_INTERVAL_MS) {
      ++it;
      continue;
    }
    // The held line is itself printed here, so it comes off the count.
    if (r.left_out > 0) log_bridge(with_count(r.line, r.left_out - 1));
    it = repeats.erase(it);
  }
}
