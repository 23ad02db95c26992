// From the paths the organiser gave to the ballots that count: every file
// checked, one ballot per voter, contested and identical ballots found.
//
// Who one voter is, in order: the vote key the receipt records, the SSH
// key, the board's alias, else the whole handle (case folded, trimmed) as
// typed from one place (the caller's address); a file without a receipt,
// uploaded by hand, is its file name. Ballots of one handle from several
// voters (two addresses, two SSH keys, a hand upload beside a spool
// ballot) are contested: listed, and one or none of them counts. Vote
// key ballots are never contested: each key is one voter.
//
// Only what the report needs is kept of each file (its path, its voter,
// its time and checksum, packed), never its answers: the count reads the
// counted files again. So the memory per ballot is about a hundred bytes,
// against the kilobytes of its file.
#pragma once

#include <sys/types.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "tally/digest.h"
#include "tally/text_store.h"

// A ballot that counts, in a few dozen bytes: its path and its voter
// are kept in the collection's text store.
struct CountedBallot {
  const char* path;  // in Collection::text
  const char*
      voter;  // "vote key ...", "ssh key ...", "alias ...", "handle joe from ...", "file joe.DAT"
  const char* handle;  // folded, or a hand upload's name without ".DAT"; nullptr: never contested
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

struct ContestedBallot {
  std::string path;
  std::string handle;  // the handle the ballots share, folded
  std::string voter;
  bool counted;  // the one --contested chose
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
  std::vector<ContestedBallot> contested;
  std::vector<IdenticalBallot> identical;
  long long files_read = 0;
};

// A folder is read whole: its files whose names end in ".DAT" (any case,
// hidden ones too), and with `recursive` its subfolders; a path that names
// a file is read whatever its name. Nothing here stops the count: every
// fault ends up in `refused`.
enum class Contested { LATEST, EARLIEST, NONE };  // which ballot of a contested handle counts

struct CollectRules {
  bool recursive = false;
  bool drop_identical = false;  // of byte-identical ballots, only the earliest counts
  Contested contested = Contested::LATEST;
  // The SHA-256 (lower-case hex) of each vote key handed out, or nullptr:
  // then a ballot counts only with a key among them, or from an SSH key
  // or a board's alias, which authenticate by themselves.
  const std::set<std::string>* vote_keys = nullptr;
};

void collect_ballots(const std::vector<std::string>& paths, const CollectRules& rules,
                     Collection* out);
