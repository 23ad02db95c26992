// One line per connection on standard error (the service's journal):
// address, start, end and outcome. Never what was typed.
#pragma once

#include <ctime>
#include <string>

void log_connection(const std::string& address, std::time_t start, std::time_t end,
                    const std::string& outcome);
// Lines about the bridge itself (listening, stopping, a bad setting).
void log_bridge(const std::string& line);

// A line that a flood could repeat thousands of times a second (a refused
// connection, an accept that failed): the first of its kind is written,
// then at most one a second, each saying how many like it were left out.
// kind names what repeats; the line is what to say.
void log_repeated(const std::string& kind, const std::string& line, long long now_ms);
// Says how many were left out of each kind that has gone quiet.
void log_repeated_flush(long long now_ms);
