// SHA-256 (FIPS 180-4), for the checksum a receipt gives of its ballot and
// for SSH key fingerprints.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_SIZE = 32;
constexpr std::size_t SHA256_HEX_SIZE = 2 * SHA256_SIZE + 1;  // with the NUL

struct Sha256 {
  std::uint32_t state[8];
  std::uint64_t length;  // bytes hashed so far
  unsigned char block[64];
  std::size_t used;  // bytes waiting in block
};

void sha256_start(Sha256* h);
void sha256_add(Sha256* h, const void* data, std::size_t size);
void sha256_finish(Sha256* h, unsigned char digest[SHA256_SIZE]);

// The digest of data in one call.
void sha256(const void* data, std::size_t size, unsigned char digest[SHA256_SIZE]);

// The digest as lower-case hex, NUL-terminated.
void sha256_hex(const unsigned char digest[SHA256_SIZE], char out[SHA256_HEX_SIZE]);
