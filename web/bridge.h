// The bridge between WebSockets and ballots: the page over HTTP, one
// ballot under a pseudo-terminal per WebSocket, bytes passed both ways,
// and the limits a public page needs. One thread, one libwebsockets loop.
#pragma once

#include <string>

#include "spool/voter_slots.h"
#include "web/ballot_process.h"
#include "web/web_settings.h"

struct BridgeOptions {
  std::string listen_address;  // numeric IPv4 or IPv6, no brackets
  int port = 0;                // 0: any free port
  BallotLaunch launch;
  WebSettings settings;
};

// Runs until SIGTERM or SIGINT, then hangs up every ballot and returns the
// exit status. Logs "listening on ADDR:PORT" once it listens.
int run_bridge(const BridgeOptions& o);

// The lines a refused or ended visitor sees in the terminal.
constexpr const char* BUSY_LINE = BALLOT_BOX_BUSY;
constexpr char TOO_MANY_AT_ONCE_LINE[] =
    "too many ballots open from your address; finish one first";
constexpr char TOO_MANY_PER_MINUTE_LINE[] =
    "too many connections from your address, try again in a minute";
constexpr char IDLE_LINE[] = "closed after too long without a key; nothing was kept";
constexpr char START_FAILED_LINE[] = "the ballot could not be started, try again later";
