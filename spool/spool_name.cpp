/*
 * Builds the names and times the spool writes: a cleaned host name, a ballot and a receipt name
 * with one shared prefix, and UTC times. spool_save passes one time to both the names and the
 * receipt's end time, and place_both raises the counter when a name is taken.
 */
#include "spool/spool_name.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

void spool_host_name(char out[HOST_NAME_KEPT + 1]) {
  utsname u;
  const char* node = uname(&u) == 0 ? u.nodename : "";
  std::size_t n = 0;
  for (; node[n] != '\0' && node[n] != '.' && n < HOST_NAME_KEPT; ++n) {
    const char c = node[n];
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out[n] = kept ? c : '_';
  }
  // An empty name, or one that starts with a full stop, becomes "host"; the argument also sets n
  // for the terminator.
  if (n == 0) std::memcpy(out, "host", n = 4);
  out[n] = '\0';
}

bool spool_names(std::time_t saved, const char* host, long pid, int counter, const char* file_name,
                 char ballot[SPOOL_NAME_SIZE], char receipt[SPOOL_NAME_SIZE]) {
  tm t;
  gmtime_r(&saved, &t);
  char stamp[17];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &t);
  char prefix[SPOOL_NAME_SIZE];
  const int p =
      counter > 0 ? std::snprintf(prefix, sizeof prefix, "%s.%s.%ld.%d.", stamp, host, pid, counter)
                  : std::snprintf(prefix, sizeof prefix, "%s.%s.%ld.", stamp, host, pid);
  // For joe.DAT the stem is 3 characters and the receipt ends in "joe.txt"; for .DAT it is 0 and
  // only ".txt" follows the prefix.
  const char* dot = std::strrchr(file_name, '.');
  const int stem =
      dot == nullptr ? static_cast<int>(std::strlen(file_name)) : static_cast<int>(dot - file_name);
  const int b = std::snprintf(ballot, SPOOL_NAME_SIZE, "%s%s", prefix, file_name);
  const int r = std::snprintf(receipt, SPOOL_NAME_SIZE, "%s%.*s.txt", prefix, stem, file_name);
  // snprintf returns the length the whole text needs, so a result of the buffer's size or more
  // means it was cut.
  return p > 0 && p < static_cast<int>(sizeof prefix) && b > 0 &&
         b < static_cast<int>(SPOOL_NAME_SIZE) && r > 0 && r < static_cast<int>(SPOOL_NAME_SIZE);
}

void utc_time(std::time_t t, char out[UTC_TIME_SIZE]) {
  tm u;
  gmtime_r(&t, &u);
  std::strftime(out, UTC_TIME_SIZE, "%Y-%m-%dT%H:%M:%SZ", &u);
}
