/*
 * Reads a directory's entries and tries to unlink those whose name passes the given test and whose
 * file passes checks on type, owner and age; failures are passed over in silence.
 */
#include "ballot/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

void remove_if_stale(int dir, const char* name, time_t now) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
  // An age of exactly 60 seconds stays and 61 goes; a modification time in the future gives a
  // negative age and stays.
  if (now - st.st_mtime <= STALE_AFTER_SECONDS) return;
  unlinkat(dir, name, 0);
}

const char* sweep_target;
bool is_target_temporary(const char* name) { return is_temporary_name_of(name, sweep_target); }

}  // namespace

void remove_stale_temporaries(const char* target) {
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The test is handed a name alone, so the target must be in place before the sweep starts.
  sweep_target = target;
  remove_stale_temporaries_in(dir, is_target_temporary);
  close(dir);
}

void remove_stale_temporaries_in(int dir, bool (*is_temporary)(const char* name)) {
  const time_t now = std::time(nullptr);
  // Read with a fixed buffer: the run allocates nothing.
  alignas(dirent64) char buffer[4096];
  for (;;) {
    const ssize_t n = getdents64(dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (is_temporary(entry->d_name)) remove_if_stale(dir, entry->d_name, now);
      at += entry->d_reclen;
    }
  }
}
