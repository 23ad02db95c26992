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

#include "common/command_line.h"
#include "common/exit_status.h"
#include "keys/vote_key.h"

namespace {

// Far more than a scene's poll hands out; each key is one voter.
constexpr long KEYS_MAX = 1000000;

constexpr OptionSpec OPTIONS[] = {
    {"sheet", 0, "FILE", "also write a sheet of the keys to print and cut up"},
    {"hashes", 0, "FILE", "also write each key's SHA-256, one a line: keys for a server"},
    {"help", 0, nullptr, "show this help and exit"},
    {"version", 0, nullptr, "show the version and exit"},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

void print_help() {
  std::printf(
      "Usage: %s make N [--sheet FILE] [--hashes FILE]\n"
      "Prints N new vote keys, one a line; give the file to the ballot's vote_keys\n"
      "setting and to ballot-tally --keys.\n\n",
      program_name());
  print_option_help(OPTIONS, OPTION_COUNT);
  std::printf(
      "\nNeither file is ever written over.\n"
      "Exit status: 0 the keys were made, 64 a bad command line, 74 a file or the\n"
      "output could not be written.\n");
}

// Reads errno as the failed call left it, so call it straight after the failure. It returns the
// exit status for main to pass on.
int output_error(const std::string& what) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_name(), what.c_str(),
               std::strerror(errno));
  return EXIT_OUTPUT_ERROR;
}

// One random place in the alphabet, unbiased: bytes past the last whole
// run of the alphabet are drawn again.
bool random_letter(std::size_t* letter) {
  // With 31 letters, 256 % 31 is 8, so the limit is 248: bytes 0 to 247 hit each letter exactly
  // eight times. Taking 248 to 255 as well would favour the first eight letters.
  constexpr unsigned LIMIT = 256 - 256 % VOTE_KEY_ALPHABET_SIZE;
  while (true) {
    unsigned char b = 0;
    const ssize_t n = getrandom(&b, 1, 0);
    // A signal only repeats the draw; any other failure goes back to main with errno still set for
    // its message.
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
// The size counts two corners and the NUL, so taking off three leaves the 23 cells between the
// sides.
constexpr std::size_t CARD_INSIDE = sizeof CARD_RULE - 3;
// The null entry marks the line where the key itself goes. No text may be longer than CARD_INSIDE,
// because card_line subtracts its length from that unsigned width.
constexpr const char* CARD_LINES[] = {
    "Your key for the poll", "", nullptr, "", "Type it when the ballot", "asks: one key, one vote"};

// The text centred between the card's sides.
std::string card_line(const char* text) {
  const std::size_t n = std::strlen(text);
  std::string line(CARD_INSIDE + 2, ' ');
  line.front() = '|';
  line.back() = '|';
  // A key of 9 characters in 23 cells gets (23 - 9) / 2 = 7 blanks on each side; an odd remainder
  // would leave its extra blank on the right.
  line.replace(1 + (CARD_INSIDE - n) / 2, n, text);
  return line;
}

std::string sheet(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t first = 0, row = 0; first < keys.size(); first += CARDS_ACROSS, ++row) {
    // The form feed goes before the 11th, 21st and later tenth rows, so no empty page follows the
    // last card.
    if (row > 0 && row % CARD_ROWS_PER_PAGE == 0) out += "\f";
    // The last row may be short: seven keys give rows of three, three and one.
    const std::size_t n = std::min<std::size_t>(CARDS_ACROSS, keys.size() - first);
    // Builds one text line across the row by asking cell for each card's piece, since a page can
    // only be written line by line and not card by card.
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
  // Closing comes first in the test so that the file is closed even after a short write. Buffered
  // bytes may fail only at the close, so both results count.
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  CommandLine line = command_line_start(argc, argv, OPTIONS, OPTION_COUNT);
  char fault[COMMAND_LINE_FAULT_MAX];
  std::vector<std::string> operands;
  std::string sheet_path, hashes_path;
  bool help = false, version = false;
  // A fault ends the program at once, while help and version are only noted and answered after the
  // whole line is read. A repeated --sheet or --hashes keeps its last value.
  for (Argument a; (a = next_argument(&line, fault)).kind != ArgumentKind::END;) {
    if (a.kind == ArgumentKind::FAULT) exit_usage_fault(fault);
    if (a.kind == ArgumentKind::OPERAND) {
      operands.push_back(a.value);
      continue;
    }
    const std::string name = a.option->name;
    if (name == "sheet") sheet_path = a.value;
    if (name == "hashes") hashes_path = a.value;
    help = help || name == "help";
    version = version || name == "version";
  }
  answer_help_and_version(help, version, print_help);
  if (operands.empty() || operands[0] != "make") exit_usage_fault("the one command is make N");
  if (operands.size() == 1) exit_usage_fault("make needs the number of keys");
  char* end = nullptr;
  errno = 0;
  // errno is cleared beforehand because strtol reports overflow only there. The end pointer
  // catches "12x", but an empty operand also leaves it on a NUL and so needs its own test.
  const long count = std::strtol(operands[1].c_str(), &end, 10);
  if (operands.size() > 2 || operands[1].empty() || *end != '\0' || errno != 0 || count < 1 ||
      count > KEYS_MAX)
    exit_usage_fault(("N must be one whole number from 1 to " + std::to_string(KEYS_MAX)).c_str());

  // The set finds repeats; the vector keeps the keys in the order drawn, which the list, the sheet
  // and the hashes all follow.
  std::set<std::string> made;
  std::vector<std::string> keys;
  // Counts keys kept, not draws, so a repeated key is simply drawn again. There are 31^8, about
  // 853 billion, possible keys against at most a million wanted, so repeats hardly slow it.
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
  // The files come before standard output, so when one can't be written no keys are printed. A
  // sheet already written stays if the hashes then fail.
  if (!sheet_path.empty() && !write_file(sheet_path, sheet(keys))) return output_error(sheet_path);
  if (!hashes_path.empty() && !write_file(hashes_path, hashes)) return output_error(hashes_path);
  // Flushing here brings out a late write error, such as a full disk, while the exit status can
  // still report it.
  if (std::fwrite(list.data(), 1, list.size(), stdout) != list.size() || std::fflush(stdout) != 0)
    return output_error("the keys");
  return 0;
}
