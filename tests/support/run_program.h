// Runs a program to its end without a terminal, as a script would, and
// keeps what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when it did not exit (signal, timeout)
  std::string out;  // standard output
  std::string err;  // standard error
};

// argv[0] is the program's path. Standard input is /dev/null; cwd, when
// given, is its working directory. Killed after timeout_ms.
ProgramRun run_program(const std::vector<std::string>& argv, const char* cwd = nullptr,
                       int timeout_ms = 60000);

// A program's output cut into lines, without their line feeds; a last line
// without one counts too.
inline std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}
