// A save killed before it could finish (SIGKILL, a power cut) leaves its
// hidden temporary file behind; the next save of the same name clears it.
#pragma once

// The temporary files of `target` in the current directory are named
// "." + target + "." + six letters or digits, as mkstemp makes them.
// Removes those that are regular files of this user, untouched for over a
// minute (so a save under way in another process is left alone), and
// nothing else.
void remove_stale_temporaries(const char* target);

// The same sweep in the directory dir (a descriptor) over the names
// is_temporary accepts.
void remove_stale_temporaries_in(int dir, bool (*is_temporary)(const char* name));

// How long a temporary file must lie untouched to count as stale.
constexpr int STALE_AFTER_SECONDS = 60;

// Whether `name` is exactly such a temporary name of `target`.
bool is_temporary_name_of(const char* name, const char* target);
