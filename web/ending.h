// How a visitor's ballot ended, told three ways from one table: the word
// in the log, and the close code and message the page shows over the
// screen (the WebSocket's close frame carries both).
#pragma once

#include <string>

enum class Ending {
  RECEIVED,             // the ballot is in the spool
  LEFT,                 // Esc in a field: the ballot ended without one
  NOT_SAVED,            // the ballot could not save and said so
  HUNG_UP,              // the caller went away
  IDLE,                 // no key for idle_timeout
  BUSY,                 // max_voters, here or the ballot's own
  TOO_MANY_AT_ONCE,     // max_per_address
  TOO_MANY_PER_MINUTE,  // max_per_address_per_minute
  TOO_MANY_ADDRESSES,   // the table of addresses is full
  NOT_STARTED,          // the ballot could not be started
  KEY_REFUSED,          // the ballot took no vote key of the voter's
  FAILED,               // the ballot ended of itself, not as it should
  STOPPED,              // the bridge was stopped
  PROTOCOL_ERROR,       // the caller broke the protocol
};

struct EndingText {
  const char* log;   // the log's outcome word
  int close_code;    // the WebSocket close status
  const char* page;  // what the page shows; %s: the receipt code
};

const EndingText& ending_text(Ending e);

// The close frame's reason for the page: its message, with the receipt
// code where it has one; always within a close frame's 123 bytes.
std::string ending_message(Ending e, const std::string& receipt_code);
