/*
 * Settles which settings file a run uses. A name from the caller, or else from BALLOT_UPLOAD, ends
 * the search at once; otherwise a list of functions is tried in order, each building its candidate
 * in the shared path buffer, until one exists. The misses are gathered in looked_in for the error
 * message.
 */
#include "app/settings_search.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/executable_directory.h"

namespace {

constexpr char LEAF[] = "upload.conf";

// snprintf returns the length the whole text needs, so a result below size means nothing was cut.
bool copy(char* out, std::size_t size, const char* text) {
  return std::snprintf(out, size, "%s", text) < static_cast<int>(size);
}

#ifndef _WIN32
constexpr char SYSTEM_SETTINGS[] = "/etc/ballot/upload.conf";

// The user's file by the XDG rule: a relative XDG_CONFIG_HOME is ignored.
bool user_settings(char* out, std::size_t size) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::snprintf(out, size, "%s/ballot/%s", xdg, LEAF) < static_cast<int>(size);
  const char* home = std::getenv("HOME");
  // HOME must be absolute too; without it there is no user's place to try.
  if (home == nullptr || home[0] != '/') return false;
  return std::snprintf(out, size, "%s/.config/ballot/%s", home, LEAF) < static_cast<int>(size);
}
#endif

bool beside_executable(char* out, std::size_t size) {
  if (!executable_directory(out, size)) return false;
  const std::size_t dir = std::strlen(out);
  // The directory already ends in its separator, so the leaf goes right behind it, in the room
  // that is left.
  return copy(out + dir, size - dir, LEAF);
}

// A directory passes as well; read_regular_file refuses it later, instead of the search moving on.
bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void note_place(char* looked_in, std::size_t size, const char* place) {
  const std::size_t used = std::strlen(looked_in);
  std::snprintf(looked_in + used, size - used, "%s%s", used == 0 ? "" : ", ", place);
}

}  // namespace

SettingsPlace find_settings(const char* named, char* path, std::size_t size, char* looked_in,
                            std::size_t looked_size) {
  looked_in[0] = '\0';
  const char* env = std::getenv("BALLOT_UPLOAD");
  // An empty BALLOT_UPLOAD counts as unset.
  if (named == nullptr && env != nullptr && env[0] != '\0') named = env;
  if (named != nullptr) return copy(path, size, named) ? SETTINGS_NAMED : SETTINGS_MISSING;

#ifdef _WIN32
  // A Windows voter unzips the program with its settings into one folder;
  // there is no /etc, and HOME is not the user's.
  bool (*const places[])(char*, std::size_t) = {beside_executable};
#else
  bool (*const places[])(char*, std::size_t) = {
      user_settings,
      [](char* out, std::size_t n) { return copy(out, n, SYSTEM_SETTINGS); },
      beside_executable,
  };
#endif
  for (auto place : places) {
    // A place that can't be built, as when HOME is unset or the path is too long, is passed over
    // without being noted.
    if (!place(path, size)) continue;
    if (exists(path)) return SETTINGS_FOUND;
    note_place(looked_in, looked_size, path);
  }
  return SETTINGS_MISSING;
}
