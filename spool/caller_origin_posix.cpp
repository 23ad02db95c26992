/*
 * Looks in the environment for what is known of the caller and passes each finding to receipt_set,
 * so it has to run before the receipt text is formatted. The address stands apart from the rest:
 * the account name and key fingerprint are taken up only when SSH_CONNECTION is set.
 */
#include "spool/caller_origin.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/regular_file.h"
#include "spool/key_fingerprint.h"
#include "spool/receipt.h"
#include "spool/receipt_keys.h"

namespace {

// sshd's record lists the methods that succeeded: a few lines.
constexpr std::size_t AUTH_INFO_MAX = 64 * 1024;
char auth_info[AUTH_INFO_MAX];

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

void record_caller_origin() {
  const char* connection = env("SSH_CONNECTION");
  if (const char* remote = env("BALLOT_REMOTE")) {
    receipt_set(receipt_key::REMOTE, remote);
  } else if (connection != nullptr) {
    // "client-address client-port server-address server-port"
    char address[64];
    // Without a space strcspn gives the whole length; an address of 64 bytes or more is left out,
    // not cut.
    const std::size_t n = std::strcspn(connection, " ");
    if (n < sizeof address) {
      std::memcpy(address, connection, n);
      address[n] = '\0';
      receipt_set(receipt_key::REMOTE, address);
    }
  }
  // BALLOT_REMOTE by itself stops here, with an address but no account or key.
  if (connection == nullptr) return;
  if (const passwd* pw = getpwuid(getuid())) receipt_set(receipt_key::SSH_USER, pw->pw_name);
  const char* auth_path = env("SSH_USER_AUTH");
  std::size_t length = 0;
  char fingerprint[KEY_FINGERPRINT_SIZE];
  if (auth_path != nullptr &&
      read_regular_file(auth_path, auth_info, sizeof auth_info, &length) == FILE_READ &&
      auth_info_fingerprint(auth_info, length, fingerprint))
    receipt_set(receipt_key::SSH_KEY, fingerprint);
}
