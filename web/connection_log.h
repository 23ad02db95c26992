// One line per connection on standard error (the service's journal):
// address, start, end and outcome. Never what was typed.
#pragma once

#include <ctime>
#include <string>

void log_connection(const std::string& address, std::time_t start, std::time_t end,
                    const std::string& outcome);
// Lines about the bridge itself (listening, stopping, a bad setting).
void log_bridge(const std::string& line);
