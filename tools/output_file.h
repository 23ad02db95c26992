// Writing a tool's output file whole or not at all, so that a failed run
// leaves no half-written file for the build to pick up.
#pragma once

#include <cstddef>

// Writes `length` bytes to `path`, making its folder if need be. On failure
// nothing is left at `path`, and a message is printed on stderr.
bool write_output_file(const char* path, const void* data, std::size_t length);

// Removes an output written earlier in a run that then failed.
void remove_output_file(const char* path);
