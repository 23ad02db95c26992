// TCP connections at once, in all and from one address, counted at accept
// so that a stranger's idle sockets cannot use up the descriptors every
// voter needs. Trusted proxies carry many callers: they count only in all.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

enum class Accept { TAKEN, TOO_MANY, TOO_MANY_FROM_ADDRESS };

struct ConnectionCaps {
  int total = 0, per_address = 0;   // the caps
  std::vector<std::string> exempt;  // counted only in all
  int open = 0;
  std::unordered_map<std::string, int> by_address;
};

// Counts a connection from the address when the caps allow it.
Accept connection_admit(ConnectionCaps* c, const std::string& address);
void connection_release(ConnectionCaps* c, const std::string& address);

// Descriptors the bridge needs besides its connections' (standard
// streams, the listening socket, libwebsockets' own, a ballot starting).
constexpr int RESERVED_DESCRIPTORS = 32;
// Each connection may hold a socket and a ballot's pseudo-terminal.
constexpr int DESCRIPTORS_PER_CONNECTION = 2;

// The most connections a descriptor limit allows.
int connections_for_limit(int descriptor_limit);
