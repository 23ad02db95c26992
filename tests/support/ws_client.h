// A small scripted WebSocket client over TCP on loopback, for driving
// web/serve as a browser would, or as a misbehaving one would.
//
//   WsClient c;
//   ws_connect(&c, port, {"Origin: http://127.0.0.1:" + p});   // c.status "101"
//   ws_send(&c, "x");
//   ws_pump(&c, 100);          // frames read so far: c.received, c.closed
//   ws_drop(&c);               // the TCP connection cut, no close frame
//
// Non-blocking once connected, so many clients can share one poll loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct WsClient {
  int fd = -1;
  std::string status;        // the handshake reply's status code, e.g. "101"
  std::string received;      // every data payload so far, in order
  std::string pending;       // bytes read but not yet a whole frame
  bool closed = false;       // a close frame came, or the server hung up
  int close_code = 0;        // the close frame's status, if it had one
  std::string close_reason;  // and its reason
  ~WsClient();
};

// Connects and upgrades to /ballot (or path) with the given extra header
// lines. True when the server answered 101.
bool ws_connect(WsClient* c, int port, const std::vector<std::string>& headers,
                const char* path = "/ballot");
// One binary message, masked as a client must.
bool ws_send(WsClient* c, std::string_view payload);
// Reads whatever arrives within ms (0: only what is there already) and
// parses the whole frames; answers pings. Returns bytes read.
long ws_pump(WsClient* c, int ms);
void ws_drop(WsClient* c);
