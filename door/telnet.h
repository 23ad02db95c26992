// The telnet protocol on a caller's connection, both ways (RFC 854).
//
// The door offers no options and refuses every one it is asked for, so
// the connection stays a plain network virtual terminal: commands and
// negotiation are taken out of what the caller types, 0xFF in the data is
// doubled on the way out, and CR LF or CR NUL is one Enter.
#pragma once

#include <cstddef>

#include "door/enter_key.h"

namespace telnet {
constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
}  // namespace telnet

enum TelnetPhase { TELNET_DATA, TELNET_COMMAND, TELNET_OPTION, TELNET_SUB, TELNET_SUB_IAC };

struct TelnetReceiver {
  TelnetPhase phase;
  unsigned char verb;  // WILL, WONT, DO or DONT awaiting its option byte
  EnterFold enter;
};

// Starts at the beginning of the data.
void telnet_receiver_init(TelnetReceiver* r);

// Takes n bytes from the connection. The caller's typed bytes go to data
// (at most n), the answers the door owes to reply (at most n + 2: three
// bytes of refusal per three-byte request, one that began in the last
// call included). Sets *data_n and *reply_n.
void telnet_receive(TelnetReceiver* r, const unsigned char* in, std::size_t n, unsigned char* data,
                    std::size_t* data_n, unsigned char* reply, std::size_t* reply_n);

// The number of leading bytes of p[0..n) that go out as they are. The
// byte after them (if any) goes out as the pair telnet_escaped gives.
std::size_t telnet_plain_run(const unsigned char* p, std::size_t n);

// The two bytes that stand for b, the byte after a plain run: IAC IAC for
// 0xFF, CR NUL for a bare CR.
void telnet_escaped(unsigned char b, unsigned char pair[2]);
