// Ballot files made by hand for the tally's tests, straight from the
// shared layout.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "ballot/ballot_format.h"
#include "tally/category.h"
#include "tests/support/temp_dir.h"

// One answer: a category (as CATEGORIES numbers them), its place from 0,
// and the text in code page 437.
struct Vote {
  int category;
  int place;
  std::string text;
};

inline int cat(const char* name) { return category_index(name); }

inline std::string make_ballot(const std::vector<Vote>& votes) {
  std::string b(BALLOT_FILE_SIZE, '\0');
  std::memcpy(b.data(), BALLOT_MAGIC, BALLOT_MAGIC_SIZE);
  for (const Vote& v : votes) {
    const Category& c = CATEGORIES[v.category];
    const int at = ballot_answer_offset(c.first_record + v.place / BALLOT_PLACES_PER_RECORD,
                                        v.place % BALLOT_PLACES_PER_RECORD);
    b.replace(static_cast<std::size_t>(at), v.text.size(), v.text);
  }
  return b;
}

// Sets a file's modification time, in seconds since 1970.
inline void set_mtime(const std::string& path, long long seconds) {
  timespec t[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// A ballot file in dir, with its modification time.
inline void put_ballot(const TempDir& dir, const std::string& name, const std::vector<Vote>& votes,
                       long long mtime = 1750000000) {
  dir.write(name, make_ballot(votes));
  set_mtime(dir.file(name), mtime);
}
