// What a spool directory holds, read back for the tests: its ballots and
// receipts by name, and anything else.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "spool/receipt_check.h"
#include "spool/sha256.h"
#include "spool/spool.h"

inline std::string sha256_text(const std::string& data) {
  unsigned char digest[SHA256_SIZE];
  sha256(data.data(), data.size(), digest);
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  return hex;
}

// Saves these bytes as a ballot into the open spool.
inline SaveResult save_text(const std::string& ballot, const char* file_name = "joe.DAT") {
  return spool_save(reinterpret_cast<const unsigned char*>(ballot.data()), ballot.size(),
                    file_name);
}

inline std::string whole_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SpoolBox {
  std::map<std::string, std::string> ballots;   // name -> bytes
  std::map<std::string, std::string> receipts;  // name -> text
  std::set<std::string> others;                 // directories, hidden files, ...

  explicit SpoolBox(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      if (e.is_regular_file() && name[0] != '.' && ext == ".DAT") {
        ballots[name] = whole_file(e.path());
      } else if (e.is_regular_file() && name[0] != '.' && ext == ".txt") {
        receipts[name] = whole_file(e.path());
      } else {
        others.insert(name);
      }
    }
  }

  static std::string receipt_name(const std::string& ballot) {
    return ballot.substr(0, ballot.size() - 4) + ".txt";
  }

  const std::string& receipt_of(const std::string& ballot) const {
    return receipts.at(receipt_name(ballot));
  }

  // Whether a reader takes the ballot: its receipt is complete and matches.
  bool complete(const std::string& ballot) const {
    const auto r = receipts.find(receipt_name(ballot));
    const auto d = ballots.find(ballot);
    return r != receipts.end() && d != ballots.end() &&
           receipt_complete(r->second.data(), r->second.size(),
                            reinterpret_cast<const unsigned char*>(d->second.data()),
                            d->second.size());
  }
};

// The value of key in a receipt's text; "" when it is not there.
inline std::string receipt_value(const std::string& receipt, const std::string& key) {
  std::size_t at = 0;
  while (at < receipt.size()) {
    const std::size_t end = receipt.find('\n', at);
    const std::string line = receipt.substr(at, end - at);
    if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}
