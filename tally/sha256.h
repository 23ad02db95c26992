// SHA-256, for the checksum a spool receipt carries of its ballot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(const void* data, std::size_t size);

// Lower-case hex, as receipts write it.
std::string digest_hex(const Digest& d);
