// ballot-keys: makes the one-time vote keys an organiser hands out, so an
// open voting page can't be stuffed (keys/vote_key.h).
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "keys/vote_key.h"

namespace {

const char USAGE[] =
    "Usage: ballot-keys make N [--sheet FILE] [--hashes FILE]\n"
    "Prints N new vote keys, one a line; give the file to the ballot's vote_keys\n"
    "setting and to tally --keys.\n"
    "\n"
    "      --sheet FILE   also write a sheet of the keys to print and cut up\n"
    "      --hashes FILE  also write each key's SHA-256, one a line: a key file\n"
    "                     for the server that holds no key itself\n"
    "      --help         show this and exit\n"
    "      --version      show the version and exit\n";

// Far more than a scene's poll hands out; each key is one voter.
constexpr long KEYS_MAX = 1000000;

int usage_error(const std::string& line) {
  std::fprintf(stderr, "ballot-keys: %s (see ballot-keys --help)\n", line.c_str());
  return EXIT_USAGE_ERROR;
}

int output_error(const std::string& what) {
  std::fprintf(stderr, "ballot-keys: cannot write %s: %s\n", what.c_str(), std::strerror(errno));
  return EXIT_OUTPUT_ERROR;
}

// One random place in the alphabet, unbiased: bytes past the last whole
// run of the alphabet are drawn again.
bool random_letter(std::size_t* letter) {
  constexpr unsigned LIMIT = 256 - 256 % VOTE_KEY_ALPHABET_SIZE;
  while (true) {
    unsigned char b = 0;
    const ssize_t n = getrandom(&b, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return false;
    if (b < LIMIT) {
      *letter = b % VOTE_KEY_ALPHABET_SIZE;
      return true;
    }
  }
}

// Cards three across, with lines to cut along, as a plain text page.
constexpr int CARDS_ACROSS = 3;
constexpr int CARD_ROWS_PER_PAGE = 10;
constexpr char CARD_RULE[] = "+-----------------------+";
constexpr std::size_t CARD_INSIDE = sizeof CARD_RULE - 3;
constexpr const char* CARD_LINES[] = {
    "Your key for the poll", "", nullptr, "", "Type it when the ballot", "asks: one key, one vote"};

// The text centred between the card's sides.
std::string card_line(const char* text) {
  const std::size_t n = std::strlen(text);
  std::string line(CARD_INSIDE + 2, ' ');
  line.front() = '|';
  line.back() = '|';
  line.replace(1 + (CARD_INSIDE - n) / 2, n, text);
  return line;
}

std::string sheet(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t first = 0, row = 0; first < keys.size(); first += CARDS_ACROSS, ++row) {
    if (row > 0 && row % CARD_ROWS_PER_PAGE == 0) out += "\f";
    const std::size_t n = std::min<std::size_t>(CARDS_ACROSS, keys.size() - first);
    auto across = [&](auto cell) {
      std::string line;
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) line += ' ';
        line += cell(keys[first + k]);
      }
      out += line;
      out += '\n';
    };
    across([](const std::string&) { return std::string(CARD_RULE); });
    for (const char* text : CARD_LINES)
      across([&](const std::string& key) { return card_line(text ? text : key.c_str()); });
    across([](const std::string&) { return std::string(CARD_RULE); });
    out += "\n";
  }
  return out;
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wx");  // never over an earlier batch of keys
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") return std::fputs(USAGE, stdout) < 0 ? 74 : 0;
  if (args.size() == 1 && args[0] == "--version")
    return std::printf("ballot-keys %s\n", BALLOT_KEYS_VERSION) < 0 ? EXIT_OUTPUT_ERROR : 0;
  if (args.empty() || args[0] != "make") return usage_error("the one command is make N");
  long count = 0;
  std::string sheet_path, hashes_path;
  bool have_count = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sheet" || a == "--hashes") {
      if (i + 1 == args.size()) return usage_error("option " + a + " needs a file");
      (a == "--sheet" ? sheet_path : hashes_path) = args[++i];
      if (args[i].empty()) return usage_error("option " + a + " needs a file");
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(a.c_str(), &end, 10);
    if (have_count || a.empty() || *end != '\0' || errno != 0 || n < 1 || n > KEYS_MAX)
      return usage_error("N must be one whole number from 1 to " + std::to_string(KEYS_MAX));
    count = n;
    have_count = true;
  }
  if (!have_count) return usage_error("make needs the number of keys");

  std::set<std::string> made;
  std::vector<std::string> keys;
  while (static_cast<long>(keys.size()) < count) {
    std::size_t letters[VOTE_KEY_CHARACTERS];
    for (std::size_t& l : letters)
      if (!random_letter(&l)) {
        std::fprintf(stderr, "ballot-keys: no random numbers: %s\n", std::strerror(errno));
        return EXIT_OUTPUT_ERROR;
      }
    char key[VOTE_KEY_SIZE];
    vote_key_from(letters, key);
    if (made.insert(key).second) keys.push_back(key);
  }
  std::string list, hashes;
  for (const std::string& k : keys) {
    list += k + "\n";
    unsigned char digest[SHA256_SIZE];
    vote_key_digest(k.c_str(), digest);
    char hex[SHA256_HEX_SIZE];
    sha256_hex(digest, hex);
    hashes += std::string(hex) + "\n";
  }
  if (!sheet_path.empty() && !write_file(sheet_path, sheet(keys))) return output_error(sheet_path);
  if (!hashes_path.empty() && !write_file(hashes_path, hashes)) return output_error(hashes_path);
  if (std::fwrite(list.data(), 1, list.size(), stdout) != list.size() || std::fflush(stdout) != 0)
    return output_error("the keys");
  return 0;
}
