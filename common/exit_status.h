// The statuses every program of the family ends with, each in one place.
#pragma once

constexpr int EXIT_BALLOT_DONE = 0;
// The voter was told and went on without a saved ballot (sysexits' CANTCREAT).
constexpr int EXIT_BALLOT_NOT_WRITTEN = 73;

// Ends before the terminal is touched (the numbers are sysexits').
constexpr int EXIT_USAGE_ERROR = 64;      // a bad command line (USAGE)
constexpr int EXIT_UNREADABLE_FILE = 66;  // a file named to the program can't be read (NOINPUT)
constexpr int EXIT_OUTPUT_ERROR = 74;     // the output went nowhere (IOERR)
constexpr int EXIT_SETTINGS_ERROR = 78;   // missing or bad settings (CONFIG)
constexpr int EXIT_SPOOL_UNUSABLE = EXIT_BALLOT_NOT_WRITTEN;  // the spool can't take ballots
constexpr int EXIT_BALLOT_BOX_BUSY = 75;  // max_voters callers are voting (TEMPFAIL)
// The spool takes vote keys and the voter gave none on the list in three
// tries (sysexits' NOPERM).
constexpr int EXIT_VOTE_KEY_REFUSED = 77;
// A door run without a usable drop file or spool setting (sysexits' NOINPUT).
constexpr int EXIT_DOOR_REFUSED = 66;
