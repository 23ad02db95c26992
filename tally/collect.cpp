/*
 * Walks the given paths, checks each ballot and its receipt, and then thins the accepted list in
 * place by sorting it and scanning runs of neighbours. The passes depend on their order: one file
 * reached twice is merged first, then each voter's earlier ballots go, and only then are equal
 * bytes compared, so a replaced ballot is never the one others are said to copy. A last sort puts
 * the list in path order. Faults don't end the walk; they are gathered in the same Collection.
 */
#include "tally/collect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <tuple>

#include "ballot/ballot_format.h"
#include "spool/receipt_keys.h"
#include "tally/ballot_check.h"
#include "tally/read_file.h"
#include "tally/receipt.h"

namespace {

// Passed unchanged down the recursion, so all the folders add to one Collection.
struct Walk {
  bool recursive;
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

// "2027-07-14T20:15:03Z", with or without separators and a fraction, as
// nanoseconds since 1970; false for anything else.
bool parse_utc(const std::string& s, long long* ns) {
  int f[6] = {};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  std::size_t i = 0;
  for (int k = 0; k < 6; ++k) {
    // At most one separator is skipped before each field after the year, so "20270714T201503Z" and
    // "2027-07-14T20:15:03Z" both give 2027, 7, 14, 20, 15, 3.
    if (k > 0 && i < s.size() && (s[i] == '-' || s[i] == ':' || s[i] == 'T')) ++i;
    for (int d = 0; d < widths[k]; ++d, ++i) {
      if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
      f[k] = f[k] * 10 + (s[i] - '0');
    }
  }
  long long frac = 0;
  int digits = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Digits past the ninth are read but dropped, as they are finer than a nanosecond.
      if (digits == 9) continue;
      frac = frac * 10 + (s[i] - '0');
      ++digits;
    }
  }
  // Pads the fraction to nine digits: ".5" leaves frac 5 with one digit, and eight more zeros make
  // it 500000000.
  for (; digits < 9; ++digits) frac *= 10;
  // The Z must be the very last character, so a time with an offset such as +02:00 is rejected,
  // not misread as UTC.
  if (i + 1 != s.size() || s[i] != 'Z') return false;
  std::tm t{};
  t.tm_year = f[0] - 1900;
  t.tm_mon = f[1] - 1;
  t.tm_mday = f[2];
  t.tm_hour = f[3];
  t.tm_min = f[4];
  t.tm_sec = f[5];
  // timegm would carry month 13 into the next year instead of failing, so the ranges are tested
  // before it is called. Second 60 is let through for a leap second.
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 60)
    return false;
  *ns = static_cast<long long>(timegm(&t)) * 1000000000LL + frac;
  return true;
}

void refuse(Walk* w, const std::string& path, long long offset, std::string reason) {
  w->out->refused.push_back({path, offset, std::move(reason)});
}

// The receipt beside the ballot decides who cast it; false when there is
// one and the ballot must not count.
bool read_receipt(Walk* w, const std::string& path, const Digest& digest, std::string* voter,
                  long long* time_ns) {
  const std::string rp = receipt_path(path);
  struct stat st;
  // A file named on the command line may itself end in .txt.
  if (rp == path || (lstat(rp.c_str(), &st) != 0 && errno == ENOENT)) {
    *voter = "name " + base_name(path);
    // The voter is the base name alone, so two files called joe.DAT in different folders, both
    // without receipts, are one voter's and the later one counts. *time_ns keeps the modification
    // time that take_file put there.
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
  Receipt r;
  if (!parse_receipt(text, &r, &error)) {
    refuse(w, path, 0, about + "line " + error);
    return false;
  }
  // The lookups dereferenced below without a test of their own rely on this one to turn away a
  // receipt that lacks those fields.
  if (const char* missing = receipt_missing(r)) {
    refuse(w, path, 0, about + "incomplete, no " + missing);
    return false;
  }
  std::string sum = *r.get(receipt_key::SHA256);
  // digest_hex writes lower case, so a receipt with upper-case hex is folded before the
  // comparison.
  for (char& c : sum) c = static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c);
  if (sum != digest_hex(digest)) {
    refuse(w, path, 0, "checksum does not match its receipt " + base_name(rp));
    return false;
  }
  // The key outranks the alias and the alias outranks the file name. The prefixes keep the kinds
  // apart, so an alias "joe" and a key "joe" are two voters, while a receipt's file name shares
  // its prefix with ballots that have no receipt.
  if (const std::string* key = r.get(receipt_key::SSH_KEY))
    *voter = "ssh key " + *key;
  else if (const std::string* alias = r.get(receipt_key::ALIAS))
    *voter = "alias " + *alias;
  else
    *voter = "name " + *r.get(receipt_key::FILE_NAME);
  long long ended = 0;
  // An end time that doesn't parse is no reason to refuse the ballot; the file's modification time
  // stays in use.
  if (parse_utc(*r.get(receipt_key::ENDED), &ended)) *time_ns = ended;
  return true;
}

void take_file(Walk* w, const std::string& path) {
  // Counted before the outcome is known, so a file adds one whether it is accepted or refused.
  // collect_ballots relies on this when it subtracts duplicates.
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
  // The fallback time, which read_receipt replaces when the receipt gives a usable end time.
  b.time_ns = b.mtime_ns;
  b.dev = st.st_dev;
  b.ino = st.st_ino;
  std::string voter;
  if (!read_receipt(w, path, b.digest, &voter, &b.time_ns)) return;
  // Added only after the receipt is accepted, so a refused file takes no room in the text store.
  // The pointers are into that store, so a CountedBallot must not outlive its Collection.
  b.path = w->out->text.add(path);
  b.voter = w->out->text.add(voter);
  w->out->counted.push_back(b);
}

void take_path(Walk* w, const std::string& path, bool named) {
  struct stat st;
  // stat follows links, so a link to a folder named by the organiser is walked. A named path that
  // can't be examined goes on to take_file, where the failed read is recorded.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (named || is_ballot_name(base_name(path))) take_file(w, path);
    return;
  }
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    // A folder that can't be opened adds one here to match its one refused entry, so removing a
    // repeated entry later keeps the total right.
    ++w->out->files_read;
    refuse(w, path, 0, std::string("folder cannot be read: ") + std::strerror(errno));
    return;
  }
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
  // Subfolders are set aside and walked after closedir, so only one directory is open at a time
  // however deep the tree goes.
  std::vector<std::string> folders;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string p = prefix + name;
    struct stat ls;
    // Folders are followed only where they really are, never through a
    // link, so a loop of links can't make the walk endless.
    if (w->recursive && lstat(p.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode))
      folders.push_back(p);
    else if (is_ballot_name(name))
      take_file(w, p);
  }
  closedir(d);
  for (const std::string& f : folders) take_path(w, f, false);
}

}  // namespace

void collect_ballots(const std::vector<std::string>& paths, bool recursive, bool drop_identical,
                     Collection* out) {
  Walk w{recursive, out};
  for (const std::string& p : paths) take_path(&w, p, true);
  std::deque<CountedBallot>& all = out->counted;

  // The same file reached twice (a folder and a file in it, or two links)
  // is one file read and one ballot; a refused one is listed once.
  auto same_file = [](const CountedBallot& a, const CountedBallot& b) {
    return a.dev == b.dev && a.ino == b.ino;
  };
  // std::unique drops only neighbours, so entries for the same device and inode must first be
  // brought together.
  std::sort(all.begin(), all.end(), [](const CountedBallot& a, const CountedBallot& b) {
    return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino);
  });
  const auto counted_end = std::unique(all.begin(), all.end(), same_file);
  // A file reached three times leaves two surplus entries here, and files_read falls by two.
  out->files_read -= all.end() - counted_end;
  all.erase(counted_end, all.end());
  // A RefusedFile holds no device or inode, so repeats are matched by the text of their path.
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
    // Ascending order puts the ballot that counts last in each voter's run. The tuples hold
    // references to temporaries that live only to the end of this expression, so they can't be
    // stored for reuse.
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
    // With ballots A1, A2 and A3 from one voter, A1 and A2 are both listed as replaced by A3, the
    // one that counts, not each by the next.
    out->replaced.push_back({std::string(path_of(all[i])), std::string(path_of(all[j])),
                             std::string(voter_of(all[i]))});
  }
  all.resize(latest);

  // Identical ballots: the earliest of each set of equal bytes is the one
  // the others copy.
  std::sort(all.begin(), all.end(), [&](const CountedBallot& a, const CountedBallot& b) {
    return std::forward_as_tuple(a.digest, a.time_ns, a.mtime_ns, path_of(a)) <
           std::forward_as_tuple(b.digest, b.time_ns, b.mtime_ns, path_of(b));
  });
  // The sort puts equal digests side by side with the earliest first, so first marks the start of
  // the current run and every later member is reported against it.
  std::size_t kept = 0;
  for (std::size_t i = 0, first = 0; i < all.size(); ++i) {
    if (all[i].digest != all[first].digest) first = i;
    if (i != first)
      out->identical.push_back(
          {std::string(path_of(all[i])), std::string(path_of(all[first])), drop_identical});
    // all[first] keeps its ballot while its run is scanned: when dropping, a run writes once, at
    // or before first, and otherwise kept equals i and each ballot is written onto itself.
    if (i == first || !drop_identical) all[kept++] = all[i];
  }
  all.resize(kept);

  // Path order makes the result independent of the order in which readdir returned the files.
  std::sort(all.begin(), all.end(), [&](const CountedBallot& a, const CountedBallot& b) {
    return path_of(a) < path_of(b);
  });
  std::sort(out->replaced.begin(), out->replaced.end(),
            [](const ReplacedBallot& a, const ReplacedBallot& b) { return a.path < b.path; });
  std::sort(out->identical.begin(), out->identical.end(),
            [](const IdenticalBallot& a, const IdenticalBallot& b) { return a.path < b.path; });
}
