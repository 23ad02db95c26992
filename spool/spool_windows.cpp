#include <cerrno>
#include <cstdio>

#include "spool/spool.h"

// The spool serves voters on a host over SSH and relies on POSIX hard
// links and file locks; the Windows program is one voter at one console
// and saves in the current directory. A spool asked of it is refused as
// any unusable spool is, before the screen is touched.
SpoolStart spool_open(const char* dir, int, char error[SPOOL_ERROR_MAX]) {
  std::snprintf(error, SPOOL_ERROR_MAX,
                "%s: the Windows program takes no ballot spool; it saves in the current directory",
                dir);
  return SPOOL_UNUSABLE;
}

void spool_set_log(void (*)(const char*)) {}

void spool_close() {}

bool spool_active() { return false; }

SaveResult spool_save(const unsigned char*, std::size_t, const char*) {
  errno = ENOSYS;
  return SaveResult::NOT_OPENED;
}

const char* spool_saved_name() { return ""; }

const char* spool_receipt_code() { return ""; }
