// A ballot's checksum: SHA-256, as the spool's receipts give it, from the
// spool's own implementation.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "spool/sha256.h"

using Digest = std::array<unsigned char, SHA256_SIZE>;

inline Digest digest_of(const void* data, std::size_t size) {
  Digest d;
  sha256(data, size, d.data());
  return d;
}

// Lower-case hex, as receipts write it.
inline std::string digest_hex(const Digest& d) {
  char hex[SHA256_HEX_SIZE];
  sha256_hex(d.data(), hex);
  return hex;
}
