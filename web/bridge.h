// The bridge between WebSockets and ballots: the page over HTTP, one
// ballot under a pseudo-terminal per WebSocket, bytes passed both ways,
// and the limits a public page needs. One thread, one libwebsockets loop.
#pragma once

#include <string>

#include "spool/voter_slots.h"
#include "web/ballot_process.h"
#include "web/origin_check.h"
#include "web/web_settings.h"

struct BridgeOptions {
  ListenPlace listen;  // numeric IPv4 or IPv6, no brackets; the port bound
  int listen_fd = -1;  // bound and listening, non-blocking
  int descriptor_limit = 0;
  BallotLaunch launch;
  WebSettings settings;  // max_connections filled in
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
