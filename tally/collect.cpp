#include "tally/collect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include "ballot/ballot_format.h"
#include "spool/receipt_check.h"
#include "spool/receipt_keys.h"
#include "tally/ballot_check.h"
#include "tally/names.h"
#include "tally/read_file.h"
#include "tally/receipt.h"

namespace {

struct Walk {
  const CollectRules& rules;
  Collection* out;
};

// Comparisons go through these views because comparing the stored const char* would compare
// addresses, not text.
std::string_view path_of(const CountedBallot& b) { return b.path; }
std::string_view voter_of(const CountedBallot& b) { return b.voter; }

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_ballot_name(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // Folds ASCII letters only, so the result doesn't depend on the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".DAT";
}

void refuse(Walk* w, const std::string& path, long long offset, std::string reason) {
  w->out->refused.push_back({path, offset, std::move(reason)});
}

// Who cast a ballot, from its receipt or its file.
struct Voter {
  std::string voter;
  std::string handle;  // empty: never contested, as no one typed a handle to take
};

// A hand upload, without a receipt: its file name, as the ballot made it
// from the handle.
Voter hand_upload(const std::string& path) {
  const std::string name = base_name(path);
  const std::size_t dot = name.rfind('.');
  return {"file " + name, fold_name(name.substr(0, dot == std::string::npos ? name.size() : dot))};
}

Voter receipt_voter(const std::string& receipt) {
  auto value = [&](const char* key) { return receipt_value(receipt, key); };
  const std::string handle = fold_name(value(receipt_key::HANDLE));
  if (const std::string key = value(receipt_key::VOTE_KEY); !key.empty())
    return {"vote key " + key, ""};
  if (const std::string key = value(receipt_key::SSH_KEY); !key.empty())
    return {"ssh key " + key, handle};
  if (const std::string alias = value(receipt_key::ALIAS); !alias.empty())
    return {"alias " + alias, handle};
  const std::string remote = value(receipt_key::REMOTE);
  // Re-votes from one place replace each other; the same handle from
  // another place is someone else, or someone taking it.
  return {"handle \"" + handle + "\" from " + (remote.empty() ? "this host" : remote), handle};
}

// With vote keys handed out, whether the ballot may count: its key is
// one of them, or the voter logged in with an SSH key or through a board.
const char* key_fault(const std::string& receipt, const std::set<std::string>& keys) {
  const std::string key = receipt_value(receipt, receipt_key::VOTE_KEY);
  if (!key.empty()) return keys.count(key) ? nullptr : "its vote key is not in the key file";
  if (!receipt_value(receipt, receipt_key::SSH_KEY).empty() ||
      !receipt_value(receipt, receipt_key::ALIAS).empty())
    return nullptr;
  return "no vote key";
}

// The receipt beside the ballot decides who cast it; false when the
// ballot must not count (a receipt that is there but not complete, or
// no vote key where keys were handed out).
bool read_receipt(Walk* w, const std::string& path, const unsigned char* ballot,
                  std::size_t ballot_size, Voter* voter, long long* time_ns) {
  const std::string rp = receipt_path(path);
  struct stat st;
  // A file named on the command line may itself end in .txt.
  if (rp == path || (lstat(rp.c_str(), &st) != 0 && errno == ENOENT)) {
    if (w->rules.vote_keys != nullptr) {
      refuse(w, path, 0, "no vote key: a hand upload, without a receipt");
      return false;
    }
    *voter = hand_upload(path);
    return true;
  }
  const std::string about = "receipt " + base_name(rp) + ": ";
  std::string text, error;
  if (!read_file_limited(rp, RECEIPT_MAX, &text, &st, &error)) {
    refuse(w, path, 0, about + error);
    return false;
  }
  if (text.size() > RECEIPT_MAX) {
    refuse(w, path, 0, about + "too long");
    return false;
  }
  char reason[RECEIPT_REASON_MAX];
  if (receipt_fault(text.data(), text.size(), ballot, ballot_size, reason) != nullptr) {
    refuse(w, path, 0, about + reason);
    return false;
  }
  if (w->rules.vote_keys != nullptr)
    if (const char* fault = key_fault(text, *w->rules.vote_keys)) {
      refuse(w, path, 0, about + fault);
      return false;
    }
  *voter = receipt_voter(text);
  const std::string ended = receipt_value(text, receipt_key::ENDED);
  long long seconds = 0;
  receipt_time(ended.data(), ended.size(), &seconds);  // checked above
  *time_ns = seconds * 1000000000LL;
  return true;
}

void take_file(Walk* w, const std::string& path) {
  ++w->out->files_read;
  std::string bytes, error;
  struct stat st;
  if (!read_file_limited(path, BALLOT_FILE_SIZE, &bytes, &st, &error)) {
    refuse(w, path, 0, error);
    return;
  }
  BallotFault fault;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!check_ballot(data, bytes.size(), &fault)) {
    refuse(w, path, fault.offset, fault.reason);
    return;
  }
  CountedBallot b;
  b.digest = digest_of(data, bytes.size());
  b.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  b.time_ns = b.mtime_ns;
  b.dev = st.st_dev;
  b.ino = st.st_ino;
  Voter voter;
  if (!read_receipt(w, path, data, bytes.size(), &voter, &b.time_ns)) return;
  b.path = w->out->text.add(path);
  b.voter = w->out->text.add(voter.voter);
  b.handle = voter.handle.empty() ? nullptr : w->out->text.add(voter.handle);
  w->out->counted.push_back(b);
}

void take_path(Walk* w, const std::string& path, bool named) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (named || is_ballot_name(base_name(path))) take_file(w, path);
    return;
  }
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    ++w->out->files_read;
    refuse(w, path, 0, std::string("folder cannot be read: ") + std::strerror(errno));
    return;
  }
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
  std::vector<std::string> folders;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string p = prefix + name;
    struct stat ls;
    // Folders are followed only where they really are, never through a
    // link, so a loop of links can't make the walk endless.
    if (w->rules.recursive && lstat(p.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode))
      folders.push_back(p);
    else if (is_ballot_name(name))
      take_file(w, p);
  }
  closedir(d);
  for (const std::string& f : folders) take_path(w, f, false);
}

bool later(const CountedBallot& a, const CountedBallot& b) {
  return std::forward_as_tuple(a.time_ns, a.mtime_ns, path_of(a)) >
         std::forward_as_tuple(b.time_ns, b.mtime_ns, path_of(b));
}

// Of the ballots left once each voter's latest stands, those of one
// handle from several voters: the one `mode` picks counts, the others
// are listed and left out.
void settle_contests(Contested mode, Collection* out) {
  std::deque<CountedBallot>& all = out->counted;
  auto handle_of = [](const CountedBallot& b) {
    return b.handle == nullptr ? std::string_view() : std::string_view(b.handle);
  };
  // Never contested (vote keys) first, in place; the rest by handle.
  const auto open = std::stable_partition(
      all.begin(), all.end(), [](const CountedBallot& b) { return b.handle == nullptr; });
  std::sort(open, all.end(), [&](const CountedBallot& a, const CountedBallot& b) {
    return std::make_pair(handle_of(a), path_of(a)) < std::make_pair(handle_of(b), path_of(b));
  });
  std::size_t kept = static_cast<std::size_t>(open - all.begin());
  for (std::size_t i = kept, end; i < all.size(); i = end) {
    end = i + 1;
    while (end < all.size() && handle_of(all[end]) == handle_of(all[i])) ++end;
    if (end - i == 1) {
      all[kept++] = all[i];
      continue;
    }
    std::size_t chosen = i;
    for (std::size_t j = i + 1; j < end; ++j)
      if (mode == Contested::LATEST ? later(all[j], all[chosen]) : later(all[chosen], all[j]))
        chosen = j;
    for (std::size_t j = i; j < end; ++j)
      out->contested.push_back({std::string(path_of(all[j])), std::string(handle_of(all[j])),
                                std::string(voter_of(all[j])),
                                j == chosen && mode != Contested::NONE});
    const CountedBallot winner = all[chosen];
    if (mode != Contested::NONE) all[kept++] = winner;
  }
  all.resize(kept);
}

}  // namespace

void collect_ballots(const std::vector<std::string>& paths, const CollectRules& rules,
                     Collection* out) {
  const bool drop_identical = rules.drop_identical;
  Walk w{rules, out};
  for (const std::string& p : paths) take_path(&w, p, true);
  std::deque<CountedBallot>& all = out->counted;

  // The same file reached twice (a folder and a file in it, or two links)
  // is one file read and one ballot; a refused one is listed once.
  auto same_file = [](const CountedBallot& a, const CountedBallot& b) {
    return a.dev == b.dev && a.ino == b.ino;
  };
  std::sort(all.begin(), all.end(), [](const CountedBallot& a, const CountedBallot& b) {
    return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino);
  });
  const auto counted_end = std::unique(all.begin(), all.end(), same_file);
  out->files_read -= all.end() - counted_end;
  all.erase(counted_end, all.end());
  std::sort(out->refused.begin(), out->refused.end(),
            [](const RefusedFile& a, const RefusedFile& b) { return a.path < b.path; });
  const auto refused_end =
      std::unique(out->refused.begin(), out->refused.end(),
                  [](const RefusedFile& a, const RefusedFile& b) { return a.path == b.path; });
  out->files_read -= out->refused.end() - refused_end;
  out->refused.erase(refused_end, out->refused.end());

  // One ballot per voter: the latest (by its receipt, then its file, then
  // the last by path) counts.
  auto by_voter = [&](const CountedBallot& a, const CountedBallot& b) {
    return std::forward_as_tuple(voter_of(a), a.time_ns, a.mtime_ns, path_of(a)) <
           std::forward_as_tuple(voter_of(b), b.time_ns, b.mtime_ns, path_of(b));
  };
  std::sort(all.begin(), all.end(), by_voter);
  // Kept in place: nothing at or after i has been overwritten yet.
  std::size_t latest = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool last_of_voter = i + 1 == all.size() || voter_of(all[i]) != voter_of(all[i + 1]);
    if (last_of_voter) {
      all[latest++] = all[i];
      continue;
    }
    // Its voter has a later ballot: the last one of the run.
    std::size_t j = i + 1;
    while (j + 1 < all.size() && voter_of(all[j]) == voter_of(all[j + 1])) ++j;
    out->replaced.push_back({std::string(path_of(all[i])), std::string(path_of(all[j])),
                             std::string(voter_of(all[i]))});
  }
  all.resize(latest);
  settle_contests(rules.contested, out);

  // Identical ballots: the earliest of each set of equal bytes is the one
  // the others copy.
  std::sort(all.begin(), all.end(), [&](const CountedBallot& a, const CountedBallot& b) {
    return std::forward_as_tuple(a.digest, a.time_ns, a.mtime_ns, path_of(a)) <
           std::forward_as_tuple(b.digest, b.time_ns, b.mtime_ns, path_of(b));
  });
  std::size_t kept = 0;
  for (std::size_t i = 0, first = 0; i < all.size(); ++i) {
    if (all[i].digest != all[first].digest) first = i;
    if (i != first)
      out->identical.push_back(
          {std::string(path_of(all[i])), std::string(path_of(all[first])), drop_identical});
    if (i == first || !drop_identical) all[kept++] = all[i];
  }
  all.resize(kept);

  std::sort(all.begin(), all.end(), [&](const CountedBallot& a, const CountedBallot& b) {
    return path_of(a) < path_of(b);
  });
  std::sort(out->replaced.begin(), out->replaced.end(),
            [](const ReplacedBallot& a, const ReplacedBallot& b) { return a.path < b.path; });
  std::sort(out->contested.begin(), out->contested.end(),
            [](const ContestedBallot& a, const ContestedBallot& b) {
              return std::tie(a.handle, a.path) < std::tie(b.handle, b.path);
            });
  std::sort(out->identical.begin(), out->identical.end(),
            [](const IdenticalBallot& a, const IdenticalBallot& b) { return a.path < b.path; });
}
