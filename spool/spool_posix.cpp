#include "spool/spool.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ballot/stale_temporaries.h"
#include "ballot/temp_file.h"
#include "common/version.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"
#include "spool/sha256.h"
#include "spool/spool_name.h"
#include "spool/voter_slots.h"

namespace {

struct Spool {
  int dir = -1;   // the spool directory as found at the start, or -1
  int slot = -1;  // the voter slot held, or -1
  // Opened again for each save, so a spool the sysop has put back (a
  // remounted export, a directory made anew) takes a ballot tried again.
  char path[PATH_MAX];
  char host[HOST_NAME_KEPT + 1];
  char saved_name[SPOOL_NAME_SIZE];
  char receipt_code[RECEIPT_CODE_LENGTH + 1];
};
Spool spool;

// Names taken (by a process of the same id on the same host in the same
// second, or by hand) before the save gives up.
constexpr int COUNTER_MAX = 99;

enum Placing { PLACED, TAKEN, NOT_CREATED, NOT_WRITTEN };

// Links the finished temporary file to its final name, which must not
// exist, and removes the temporary name. Over NFS a link can be made on
// the server and its reply lost; the retried request then fails, so where
// the link reports an error the temporary file's link count tells.
Placing place_without_replacing(int dir, const char* temp, const char* final_name) {
  Placing p = PLACED;
  if (linkat(dir, temp, dir, final_name, 0) != 0) {
    const int e = errno;
    struct stat st;
    const bool linked = fstatat(dir, temp, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_nlink == 2;
    if (!linked) p = e == EEXIST ? TAKEN : NOT_WRITTEN;
    errno = e;
  }
  const int e = errno;
  unlinkat(dir, temp, 0);
  errno = e;
  return p;
}

Placing write_and_place(int dir, const char* final_name, const void* data, std::size_t size) {
  TempFile t;
  if (!temp_file_create(&t, dir, final_name)) return NOT_CREATED;
  if (!temp_file_write(&t, data, size)) {
    temp_file_discard(&t);
    return NOT_WRITTEN;
  }
  if (!temp_file_finish(&t)) return NOT_WRITTEN;
  return place_without_replacing(dir, t.name, final_name);
}

// Tries the names in turn until both files are placed under one of them.
SaveResult place_both(int dir, std::time_t now, const char* receipt, std::size_t receipt_length,
                      const unsigned char* ballot, std::size_t size, const char* file_name) {
  for (int counter = 0; counter <= COUNTER_MAX; ++counter) {
    char ballot_name[SPOOL_NAME_SIZE], receipt_name[SPOOL_NAME_SIZE];
    if (!spool_names(now, spool.host, static_cast<long>(getpid()), counter, file_name, ballot_name,
                     receipt_name))
      return SaveResult::NOT_WRITTEN;
    const Placing r = write_and_place(dir, receipt_name, receipt, receipt_length);
    if (r == TAKEN) continue;
    if (r == NOT_CREATED) return SaveResult::NOT_OPENED;
    if (r == NOT_WRITTEN) return SaveResult::NOT_WRITTEN;
    const Placing b = write_and_place(dir, ballot_name, ballot, size);
    if (b != PLACED) {
      // Our own receipt, of a ballot that is not there.
      const int e = errno;
      unlinkat(dir, receipt_name, 0);
      errno = e;
      if (b == TAKEN) continue;
      return b == NOT_CREATED ? SaveResult::NOT_OPENED : SaveResult::NOT_WRITTEN;
    }
    // The names reach the disk with the directory; both files are complete
    // by now, so a file system that can't sync a directory is no failure.
    fsync(dir);
    std::snprintf(spool.saved_name, sizeof spool.saved_name, "%s", ballot_name);
    return SaveResult::SAVED;
  }
  errno = EEXIST;
  return SaveResult::NOT_WRITTEN;
}

void log_to_stderr(const char* line) { std::fprintf(stderr, "%s\n", line); }
void (*spool_log)(const char* line) = log_to_stderr;

void log_passed_over(const char* name) {
  char line[PATH_MAX + 160];
  std::snprintf(line, sizeof line,
                "ballot: %s/%s is not a plain file of the spool's owner; left alone, another slot "
                "used",
                spool.path, name);
  spool_log(line);
}

// A spool others can write into lets them plant files in it: the run goes
// on, the sysop is told.
void note_open_permissions(int dir) {
  struct stat st;
  if (fstat(dir, &st) != 0 || (st.st_mode & S_IWOTH) == 0) return;
  char line[PATH_MAX + 160];
  std::snprintf(line, sizeof line,
                "ballot: %s: every user may write into the spool; see \"Permissions\" under \"The "
                "spool\" in docs/hosting.md",
                spool.path);
  spool_log(line);
}

// A spool's temporary file: "." + a spool name + "." + six letters.
bool is_spool_temporary(const char* name) {
  constexpr std::size_t SUFFIX = 7;
  const std::size_t n = std::strlen(name);
  if (n < 2 + SUFFIX || n - 1 - SUFFIX >= SPOOL_NAME_SIZE || name[0] != '.') return false;
  char target[SPOOL_NAME_SIZE];
  std::memcpy(target, name + 1, n - 1 - SUFFIX);
  target[n - 1 - SUFFIX] = '\0';
  return is_temporary_name_of(name, target);
}

void sweep_stale_temporaries(int dir) {
  const int scan = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return;
  remove_stale_temporaries_in(scan, is_spool_temporary);
  close(scan);
}

bool fail(char* error, const char* dir, const char* what) {
  std::snprintf(error, SPOOL_ERROR_MAX, "%s: %s: %s", dir, what, std::strerror(errno));
  return false;
}

}  // namespace

SpoolStart spool_open(const char* dir, int max_voters, char error[SPOOL_ERROR_MAX]) {
  spool_close();
  if (std::strlen(dir) >= sizeof spool.path) {
    errno = ENAMETOOLONG;
    fail(error, dir, "cannot keep ballots in this directory");
    return SPOOL_UNUSABLE;
  }
  std::strcpy(spool.path, dir);
  spool.dir = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Said now rather than after the voter has filled in the whole ballot.
  if (spool.dir < 0 || faccessat(spool.dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    fail(error, dir, "cannot keep ballots in this directory");
    spool_close();
    return SPOOL_UNUSABLE;
  }
  note_open_permissions(spool.dir);
  sweep_stale_temporaries(spool.dir);
  if (max_voters > 0) {
    const SlotResult s = voter_slot_take(spool.dir, max_voters, &spool.slot, log_passed_over);
    if (s != SLOT_TAKEN) {
      if (s == SLOT_FAILED) fail(error, dir, "cannot take a voter slot");
      spool_close();
      return s == SLOT_ALL_BUSY ? SPOOL_BUSY : SPOOL_UNUSABLE;
    }
  }
  spool_host_name(spool.host);
  char started[UTC_TIME_SIZE];
  utc_time(std::time(nullptr), started);
  receipt_set(receipt_key::STARTED, started);
  receipt_set(receipt_key::VERSION, ballot_version());
  return SPOOL_READY;
}

void spool_close() {
  if (spool.slot >= 0) close(spool.slot);
  if (spool.dir >= 0) close(spool.dir);
  spool.slot = -1;
  spool.dir = -1;
  spool.saved_name[0] = '\0';
  spool.receipt_code[0] = '\0';
}

bool spool_active() { return spool.dir >= 0; }

void spool_set_log(void (*log)(const char* line)) { spool_log = log ? log : log_to_stderr; }

SaveResult spool_save(const unsigned char* ballot, std::size_t size, const char* file_name) {
  unsigned char digest[SHA256_SIZE];
  sha256(ballot, size, digest);
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  const std::time_t now = std::time(nullptr);
  char ended[UTC_TIME_SIZE];
  utc_time(now, ended);
  receipt_set(receipt_key::FILE_NAME, file_name);
  receipt_set(receipt_key::ENDED, ended);
  receipt_set(receipt_key::SHA256, hex);
  static char receipt[RECEIPT_TEXT_MAX];
  const std::size_t receipt_length = receipt_format(receipt);

  const int dir = open(spool.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return SaveResult::NOT_OPENED;
  const SaveResult outcome = place_both(dir, now, receipt, receipt_length, ballot, size, file_name);
  if (outcome == SaveResult::SAVED)
    std::snprintf(spool.receipt_code, sizeof spool.receipt_code, "%.*s",
                  static_cast<int>(RECEIPT_CODE_LENGTH), hex);
  const int e = errno;
  close(dir);
  errno = e;
  return outcome;
}

const char* spool_saved_name() { return spool.saved_name; }

const char* spool_receipt_code() { return spool.receipt_code; }
