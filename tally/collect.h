// From the paths the organiser gave to the ballots that count: every file
// checked, one ballot per voter, identical ballots found.
//
// Only what the report needs is kept of each file (its path, its voter,
// its time and checksum, packed), never its answers: the count reads the
// counted files again. So the memory per ballot is about a hundred bytes,
// against the kilobytes of its file.
#pragma once

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

#include "tally/digest.h"
#include "tally/text_store.h"

// A ballot that counts, in a few dozen bytes: its path and its voter
// are kept in the collection's text store.
struct CountedBallot {
  const char* path;    // in Collection::text
  const char* voter;   // "ssh key ...", "alias ...", "name joe.DAT"
  long long time_ns;   // the receipt's end time (to the second), else the file's time
  long long mtime_ns;  // the file's modification time, which breaks ties
  Digest digest;
  dev_t dev;
  ino_t ino;
};

struct RefusedFile {
  std::string path;
  long long offset;  // where the fault is, 0 when it is the file as a whole
  std::string reason;
};

struct ReplacedBallot {
  std::string path;
  std::string by;  // the voter's ballot that counts instead
  std::string voter;
};

struct IdenticalBallot {
  std::string path;
  std::string same_as;  // the earliest ballot with the same bytes
  bool dropped;         // not counted (--drop-identical)
};

struct Collection {
  std::deque<CountedBallot> counted;  // sorted by path; a deque grows without copying
  TextStore text;                     // the counted ballots' paths and voters
  std::vector<RefusedFile> refused;
  std::vector<ReplacedBallot> replaced;
  std::vector<IdenticalBallot> identical;
  long long files_read = 0;
};

// A folder is read whole: its files whose names end in ".DAT" (any case,
// hidden ones too), and with `recursive` its subfolders; a path that names
// a file is read whatever its name. Nothing here stops the count: every
// fault ends up in `refused`.
void collect_ballots(const std::vector<std::string>& paths, bool recursive, bool drop_identical,
                     Collection* out);
