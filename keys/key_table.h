// The vote keys a spool takes, for the ballot run: the key file named by
// `vote_keys` in the settings, hashed once at start into a fixed table,
// so only the keys' digests are held while voters type.
#pragma once

#include <cstddef>

#include "spool/sha256.h"

// The most keys one poll hands out.
constexpr std::size_t VOTE_KEYS_MAX = 10000;
constexpr std::size_t VOTE_KEYS_ERROR_MAX = 1200;

// Reads the key file; false with one line in error (naming the file and
// the line) for a file that can't be read or holds something else.
bool vote_keys_load(const char* path, char error[VOTE_KEYS_ERROR_MAX]);

// Whether a key file was loaded: the ballot then asks for a key.
bool vote_keys_required();

// Whether the typed text is one of the keys; if so its digest, in hex,
// goes into hex.
bool vote_key_accepted(const char* typed, std::size_t length, char hex[SHA256_HEX_SIZE]);

// Forgets the keys (for tests).
void vote_keys_clear();
