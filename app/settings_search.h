// Where the settings file is, in the order a user and a sysop expect.
#pragma once

#include <cstddef>

enum SettingsPlace {
  SETTINGS_FOUND,    // path holds the first place that has a file
  SETTINGS_NAMED,    // path is the file named by --settings or BALLOT_UPLOAD
  SETTINGS_MISSING,  // no place has one; looked_in lists them all
};

// Room for every place the search names.
constexpr std::size_t SETTINGS_PLACES_SIZE = 4 * 4096 + 64;

// A file named on the command line (`named`, else BALLOT_UPLOAD) is taken
// as it stands, existing or not: a mistyped name must be an error, not a
// fall through to another file. Otherwise the first existing one of
// $XDG_CONFIG_HOME/ballot/upload.conf (~/.config when unset),
// /etc/ballot/upload.conf and upload.conf beside the executable.
SettingsPlace find_settings(const char* named, char* path, std::size_t size, char* looked_in,
                            std::size_t looked_size);
