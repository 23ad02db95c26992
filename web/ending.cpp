/*
 * Turns an Ending into its log word, close code and page message by using the enum's value as an
 * index into one table. The rows must therefore stand in the order of the enumerators.
 * ending_message fills the receipt code into the row's text.
 */
#include "web/ending.h"

#include <cstdio>

namespace {

// Codes 4000 and up are the application's own; the rest are RFC 6455's.
const EndingText ENDINGS[] = {
    {"ballot received", 4000,
     "Your ballot was received, receipt code %s. You may close this page."},
    {"ended without a ballot", 4001,
     "The ballot ended with Esc; nothing was kept. Reload the page to start again."},
    {"ballot not saved", 4002,
     "Your ballot could not be saved; nothing was kept. Reload the page to start again."},
    {"hung up", 4003,
     "The connection was closed; nothing was kept. Reload the page to start again."},
    {"idle", 4004,
     "Closed after too long without a key; nothing was kept. Reload the page to start again."},
    {"refused (cap)", 4005, "The ballot box is busy; nothing was kept. Try again in a minute."},
    {"refused (too many at once from the address)", 4006,
     "Too many ballots are open from your address; finish one first. Nothing was kept."},
    {"refused (too many this minute from the address)", 4007,
     "Too many connections from your address; nothing was kept. Try again in a minute."},
    {"refused (too many addresses)", 4005,
     "The ballot box is busy; nothing was kept. Try again in a minute."},
    {"not started", 4008, "The ballot could not be started; nothing was kept. Try again later."},
    {"refused (vote key)", 4010,
     "No vote key of yours was taken; nothing was kept. Ask the organiser for your key."},
    {"ballot failed", 4009,
     "The ballot stopped unexpectedly; nothing was kept. Reload the page to start again."},
    {"stopped (the bridge stopped)", 1001,
     "The ballot box was shut down; nothing was kept. Reload the page later to start again."},
    {"protocol error", 1002,
     "The browser sent what the ballot box cannot take; nothing was kept. Reload the page."},
};

// Catches a row missing or left over, but not two rows swapped: those would still compile and give
// the wrong text.
static_assert(sizeof ENDINGS / sizeof ENDINGS[0] == static_cast<int>(Ending::PROTOCOL_ERROR) + 1);

}  // namespace

const EndingText& ending_text(Ending e) { return ENDINGS[static_cast<int>(e)]; }

std::string ending_message(Ending e, const std::string& receipt_code) {
  // Room for 123 bytes and the terminating null; snprintf cuts anything longer.
  char text[124];
  // The page text is the format string, so a literal percent sign in the table must be doubled.
  // Rows without %s ignore the argument. With the code cut to 16 bytes, the RECEIVED text is at
  // most 39 + 16 + 26 = 81 bytes.
  std::snprintf(text, sizeof text, ending_text(e).page, receipt_code.substr(0, 16).c_str());
  return text;
}
