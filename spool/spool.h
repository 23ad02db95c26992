// The ballot spool: one directory where many voters' ballots land at once,
// each under a name of its own beside its receipt, never replacing any
// file. The spool may be shared by several hosts over NFS.
//
// A ballot goes in as two files, each written to a hidden temporary file
// in the spool, put on the disk, then linked to its final name, which
// fails rather than replace a file: first the receipt, then the ballot. So
// a ballot in the spool always has its receipt; every other file the spool
// holds (temporary files, voter slots) has a name that starts with ".".
#pragma once

#include <cstddef>

#include "common/save_result.h"

constexpr std::size_t SPOOL_ERROR_MAX = 1200;

enum SpoolStart { SPOOL_READY, SPOOL_UNUSABLE, SPOOL_BUSY };

// Opens the spool at dir, which must be a directory the program can write
// into, and, with max_voters above zero, takes a voter slot. Records the
// run's start in the receipt. Sweeps away this user's temporary files
// that a killed save left over a minute ago. On SPOOL_UNUSABLE error holds
// one line.
SpoolStart spool_open(const char* dir, int max_voters, char error[SPOOL_ERROR_MAX]);

// Where the spool's notes for the sysop go (a slot file passed over, a
// spool others may write): one line each; standard error unless set
// (nullptr sets it back).
void spool_set_log(void (*log)(const char* line));

// Gives up the spool and its slot (for the tests; a run keeps it).
void spool_close();

// Whether the ballot goes into a spool.
bool spool_active();

// Places a complete ballot file's bytes and its receipt in the spool,
// named after file_name (the name rule's, e.g. "joe.DAT"). NOT_OPENED
// when no file can be made there (a directory that can't be written),
// NOT_WRITTEN when a write, the disk or the placing failed; either way no
// file of the spool's is changed or left behind, and errno says why.
SaveResult spool_save(const unsigned char* ballot, std::size_t size, const char* file_name);

// The saved ballot's name in the spool; "" until a save succeeded.
const char* spool_saved_name();

// The receipt code: the first eight hex digits of the saved ballot's
// SHA-256; "" until a save succeeded.
constexpr std::size_t RECEIPT_CODE_LENGTH = 8;
const char* spool_receipt_code();
