// The keys of a ballot's receipt, the small `key = value` text file that
// stands beside each ballot in a spool. The spool writes them and the
// tally reads them; an absent value is left out of the file.
#pragma once

namespace receipt_key {

constexpr char HANDLE[] = "handle";        // as typed
constexpr char FILE_NAME[] = "file_name";  // what the name rule gives, e.g. joe.DAT
constexpr char ALIAS[] = "alias";          // the board's alias (door run)
constexpr char NODE[] = "node";            // the board's node (door run)
constexpr char SSH_USER[] = "ssh_user";
constexpr char SSH_KEY[] = "ssh_key";  // SHA256 fingerprint of the caller's key
constexpr char REMOTE[] = "remote";    // the caller's address
// SHA-256 of the vote key the voter gave, lower-case hex; never the key.
constexpr char VOTE_KEY[] = "vote_key";
constexpr char STARTED[] = "started";  // UTC, ISO 8601
constexpr char ENDED[] = "ended";      // UTC, ISO 8601
constexpr char VERSION[] = "version";
constexpr char SHA256[] = "sha256";  // of the ballot file, lower-case hex

// The keys a complete receipt has, each once and not empty. The handle is
// not among them: a voter who typed none gets ".DAT" and no handle line.
constexpr const char* REQUIRED[] = {FILE_NAME, STARTED, ENDED, VERSION, SHA256};
constexpr int REQUIRED_COUNT = sizeof REQUIRED / sizeof REQUIRED[0];

}  // namespace receipt_key
