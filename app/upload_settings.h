// The settings file: where voters send their ballot files (six values the
// upload notice prints), or the spool that takes the ballots instead, and
// how many voters it takes at once.
//
// Read once at start from a file of "key = value" lines; see upload.conf.
#pragma once

#include <cstddef>

// Longest value, in code page 437 characters.
constexpr int SETTING_MAX = 120;
constexpr int PHONE_GROUP_MAX = 16;
// Longest spool path, in bytes.
constexpr int BALLOT_DIR_MAX = 1024;

struct UploadSettings {
  char board_name[SETTING_MAX + 1];
  char board_phone[3][PHONE_GROUP_MAX + 1];  // the number's three groups
  char board_login[SETTING_MAX + 1];
  char board_password[SETTING_MAX + 1];
  char upload_channel[SETTING_MAX + 1];
  char upload_bot[SETTING_MAX + 1];
  char ballot_dir[BALLOT_DIR_MAX + 1];  // the spool as given, bytes; empty: none
  int max_voters;                       // voters at once; 0: no limit
  long idle_seconds;                    // a door run's limit without a key
  char vote_keys[BALLOT_DIR_MAX + 1];   // the vote key file, bytes; empty: no keys asked
};

// No file's values: no upload values, no spool, no cap, the door's idle
// limit of ten minutes.
void upload_settings_defaults(UploadSettings* out);

extern UploadSettings upload_settings;

constexpr std::size_t SETTINGS_ERROR_MAX = 512;

// Parses a settings file's text. On success fills *out and returns true;
// otherwise writes one line into error (naming `file_name` and the line
// where there is one) and returns false. The six upload values are
// required unless there is a spool: `spool_given` (on the command line) or
// ballot_dir in the text.
bool parse_upload_settings(const char* text, std::size_t length, const char* file_name,
                           bool spool_given, UploadSettings* out, char* error);

// Finds the settings file (`named` on the command line, else the search of
// app/settings_search.h), which must be a regular file, and parses it into
// upload_settings; with a spool given, a search that finds no file leaves
// the defaults. On any error, ends the run with one line, through
// `refuse` where given (which must not return), else on standard error: a
// named file that can't be read with the unreadable-file status, anything
// else with the settings status.
void load_upload_settings(const char* named, bool spool_given,
                          void (*refuse)(const char* line, int status) = nullptr);
