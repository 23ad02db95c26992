/*
 * Looks for the ballot by its file name and never opens it. A name built from the start time
 * supplies the stamp and the host and pid part to compare with the directory entries, and the
 * first match wins. The receipt code then comes from the .txt with the same stem.
 */
#include "web/saved_ballot.h"

#include <dirent.h>

#include <fstream>
#include <memory>

#include "spool/receipt_keys.h"
#include "spool/spool.h"
#include "spool/spool_name.h"

namespace {

std::string receipt_code_of(const std::string& receipt_path) {
  std::ifstream in(receipt_path);
  const std::string key = std::string(receipt_key::SHA256) + " = ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size(), RECEIPT_CODE_LENGTH);
  // An unreadable receipt, or one without the line, gives an empty code, and the ballot still
  // counts as found.
  return "";
}

}  // namespace

bool find_saved_ballot(const std::string& spool, pid_t pid, std::time_t started, SavedBallot* out) {
  char host[HOST_NAME_KEPT + 1];
  spool_host_name(host);
  // Names are "STAMP.host.pid.[counter.]name.ext"; the stamp is the save's
  // time, so the same pid's ballots from before this run are older.
  char earliest[SPOOL_NAME_SIZE], unused[SPOOL_NAME_SIZE];
  if (!spool_names(started, host, static_cast<long>(pid), 0, "x", earliest, unused)) return false;
  const std::string tail = std::string(earliest).substr(16, std::string(earliest).size() - 17);
  const std::string stamp = std::string(earliest).substr(0, 16);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(spool.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    // The length test comes first, since compare throws when its start lies past the end of a
    // short name.
    if (name.size() <= 16 + tail.size() || name.compare(0, 16, stamp) < 0 ||
        name.compare(16, tail.size(), tail) != 0)
      continue;
    const std::size_t dot = name.rfind('.');
    if (name.compare(dot, std::string::npos, ".txt") == 0) continue;
    out->name = name;
    out->receipt_code = receipt_code_of(spool + "/" + name.substr(0, dot) + ".txt");
    return true;
  }
  return false;
}
