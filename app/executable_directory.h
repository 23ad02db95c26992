// Where the running program's file is, for the files kept beside it.
#pragma once

#include <cstddef>

// Writes the directory of the running executable, ending in its path
// separator, into dir. False if it can't be told or doesn't fit.
bool executable_directory(char* dir, std::size_t size);
