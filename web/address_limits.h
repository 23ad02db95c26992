// Per-address limits: connections at once, and connections begun within
// any minute. Memory is bounded: an address is forgotten a minute after
// its last connection ends, and past a fixed number of addresses new ones
// are turned away.
#pragma once

#include <ctime>
#include <deque>
#include <string>
#include <unordered_map>

enum class Admission { ADMITTED, TOO_MANY_AT_ONCE, TOO_MANY_PER_MINUTE, TOO_MANY_ADDRESSES };

struct AddressUse {
  int live = 0;
  std::deque<std::time_t> begun;  // the last attempts, newest at the back
};

struct AddressLimits {
  int at_once = 3;
  int per_minute = 10;
  std::unordered_map<std::string, AddressUse> uses;
};

constexpr std::size_t MAX_TRACKED_ADDRESSES = 100000;

// Counts an attempt from the address; an admitted one counts as live
// until address_release.
Admission address_admit(AddressLimits* l, const std::string& address, std::time_t now);
void address_release(AddressLimits* l, const std::string& address);
// Forgets what no longer counts.
void address_prune(AddressLimits* l, std::time_t now);
