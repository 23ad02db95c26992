#include "tools/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

bool write_output_file(const char* path, const void* data, std::size_t length) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // Written beside the target and renamed over it, so the target is either
  // the old file or the whole new one.
  const std::string temporary = std::string(path) + ".partial";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot create: %s\n", path, std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(data, 1, length, f) == length;
  const bool closed = std::fclose(f) == 0;
  // filesystem::rename replaces an existing target on every platform;
  // std::rename does not on Windows.
  if (written && closed) fs::rename(temporary, path, ec);
  if (!written || !closed || ec) {
    std::fprintf(stderr, "%s: cannot write: %s\n", path,
                 ec ? ec.message().c_str() : std::strerror(errno));
    std::remove(temporary.c_str());
    std::remove(path);
    return false;
  }
  return true;
}

void remove_output_file(const char* path) { std::remove(path); }
