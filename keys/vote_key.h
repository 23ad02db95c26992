// A vote key: a short one-time code the organiser hands out, so that an
// open voting page can't be stuffed. Eight characters from an alphabet
// with nothing to misread (no 0, O, 1, I or L, which a voter may type
// as l), written "K7QX-M2PA". The
// server keeps only their SHA-256, and the receipt records that.
#pragma once

#include <cstddef>

#include "spool/sha256.h"

constexpr char VOTE_KEY_ALPHABET[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::size_t VOTE_KEY_ALPHABET_SIZE = sizeof VOTE_KEY_ALPHABET - 1;
constexpr std::size_t VOTE_KEY_CHARACTERS = 8;
// "K7QX-M2PA": four, a hyphen, four; and the NUL.
constexpr std::size_t VOTE_KEY_LENGTH = VOTE_KEY_CHARACTERS + 1;
constexpr std::size_t VOTE_KEY_SIZE = VOTE_KEY_LENGTH + 1;

// A key as typed (any case, with or without the hyphen, blanks around
// it) in its written form; false when it is not one.
bool vote_key_normalise(const char* typed, std::size_t length, char out[VOTE_KEY_SIZE]);

// The key of eight letters, each a place in the alphabet (taken modulo
// its size).
void vote_key_from(const std::size_t letters[VOTE_KEY_CHARACTERS], char out[VOTE_KEY_SIZE]);

// The SHA-256 of the key's written form.
void vote_key_digest(const char key[VOTE_KEY_SIZE], unsigned char digest[SHA256_SIZE]);
