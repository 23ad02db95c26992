// The SHA256 fingerprint of an SSH public key, as ssh-keygen -l shows it.
#pragma once

#include <cstddef>

// "SHA256:" and 43 base64 characters, with the NUL.
constexpr std::size_t KEY_FINGERPRINT_SIZE = 7 + 43 + 1;

// The fingerprint of a key given as its base64 blob (the second word of an
// authorized_keys line). False if the text is not base64.
bool key_fingerprint(const char* base64, std::size_t length, char out[KEY_FINGERPRINT_SIZE]);

// The fingerprint of the first public key in the authentication record
// that sshd's ExposeAuthInfo writes ("publickey TYPE BLOB" lines). False
// if the record holds none.
bool auth_info_fingerprint(const char* text, std::size_t length, char out[KEY_FINGERPRINT_SIZE]);
