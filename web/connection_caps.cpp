/*
 * Admission adds to the total and, unless the address is exempt, to its own count. Each TAKEN
 * needs one release with the same address to undo both.
 */
#include "web/connection_caps.h"

#include <algorithm>

Accept connection_admit(ConnectionCaps* c, const std::string& address) {
  if (c->open >= c->total) return Accept::TOO_MANY;
  const bool exempt = std::find(c->exempt.begin(), c->exempt.end(), address) != c->exempt.end();
  if (!exempt) {
    int& n = c->by_address[address];
    if (n >= c->per_address) {
      // The lookup above inserted a zero entry, which a per-address cap of zero would otherwise
      // leave in the map.
      if (n == 0) c->by_address.erase(address);
      return Accept::TOO_MANY_FROM_ADDRESS;
    }
    ++n;
  }
  ++c->open;
  return Accept::TAKEN;
}

void connection_release(ConnectionCaps* c, const std::string& address) {
  if (c->open > 0) --c->open;
  const auto it = c->by_address.find(address);
  if (it == c->by_address.end()) return;
  if (--it->second <= 0) c->by_address.erase(it);
}

int connections_for_limit(int descriptor_limit) {
  // A limit of 1024 gives (1024 - 32) / 2 = 496; below 34 the result is 0.
  return std::max(0, (descriptor_limit - RESERVED_DESCRIPTORS) / DESCRIPTORS_PER_CONNECTION);
}
