// The tally over generated polls of 1,000 to 1,000,000 ballots: time,
// peak memory and files per second, for the README's figures.
//
//   tally_bench [--suggest] [--no-write-ins] [N...]   (default 1000 10000 100000)
//
// Names follow a power law over a pool of artists per category, with the
// variant spellings voters type (another case, spacing, two letters
// swapped, a group tag) and a trickle of write-ins no one else names.
// Each poll is written to a fresh folder under /tmp, counted by the tally
// program in a child process (so its peak memory is its own), and
// removed. The file cache is warm: the ballots were just written.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ballot/ballot_format.h"
#include "tally/category.h"

namespace {

constexpr int POOL = 4000;        // artists per category
constexpr double ZIPF_S = 1.1;    // popularity: the k-th is named about k^-1.1 as often
constexpr double FILLED = 0.8;    // a place is left empty one time in five
double write_in = 0.01;           // a name no other voter uses (none with --no-write-ins)
constexpr double VARIANT = 0.12;  // a known name spelt otherwise

const char* SYLLABLES[] = {"ka", "lo", "mi",  "ra", "zen", "tor", "vex", "qu",
                           "ly", "sh", "dra", "no", "pix", "el",  "um",  "ox"};

std::string made_up_name(std::mt19937& rng) {
  std::uniform_int_distribution<int> syl(0, 15), parts(2, 4), words(1, 2);
  std::string n;
  const int w = words(rng);
  for (int i = 0; i < w; ++i) {
    if (i) n += ' ';
    const int p = parts(rng);
    for (int k = 0; k < p; ++k) n += SYLLABLES[syl(rng)];
  }
  n[0] = static_cast<char>(n[0] - 32);
  return n;
}

std::string variant_of(std::string n, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  switch (kind(rng)) {
    case 0:
      for (char& c : n) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      break;
    case 1:
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      break;
    case 2:
      if (n.size() > 3) std::swap(n[n.size() / 2], n[n.size() / 2 + 1]);
      break;
    default:
      n += "/sunrise";
      break;
  }
  return n.substr(0, 31);
}

struct Poll {
  std::vector<std::vector<std::string>> pools;  // per category
  std::vector<double> cdf;                      // Zipf over a pool
};

Poll make_poll(std::mt19937& rng) {
  Poll p;
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    p.pools.emplace_back();
    for (int i = 0; i < POOL; ++i) p.pools.back().push_back(made_up_name(rng));
  }
  double sum = 0;
  for (int k = 1; k <= POOL; ++k) p.cdf.push_back(sum += std::pow(k, -ZIPF_S));
  for (double& v : p.cdf) v /= sum;
  return p;
}

std::string ballot(const Poll& p, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  std::string b(BALLOT_FILE_SIZE, '\0');
  std::memcpy(b.data(), BALLOT_MAGIC, BALLOT_MAGIC_SIZE);
  for (int c = 0; c < CATEGORY_COUNT; ++c)
    for (int place = 0; place < CATEGORIES[c].places; ++place) {
      if (u(rng) > FILLED) continue;
      std::string name;
      if (u(rng) < write_in) {
        name = made_up_name(rng) + " " + std::to_string(rng() % 100000);
      } else {
        const auto k = std::lower_bound(p.cdf.begin(), p.cdf.end(), u(rng)) - p.cdf.begin();
        name = p.pools[c][static_cast<std::size_t>(std::min<long>(k, POOL - 1))];
        if (u(rng) < VARIANT) name = variant_of(name, rng);
      }
      name.resize(std::min<std::size_t>(name.size(), 31));
      const Category& cat = CATEGORIES[c];
      const int at = ballot_answer_offset(cat.first_record + place / BALLOT_PLACES_PER_RECORD,
                                          place % BALLOT_PLACES_PER_RECORD);
      b.replace(static_cast<std::size_t>(at), name.size(), name);
    }
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Measured {
  double seconds;
  long peak_kb;
  int status;
};

Measured run_tally(const std::vector<std::string>& args, const std::string& out) {
  std::fflush(stdout);  // or the child writes the buffered table again
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (f == nullptr) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  rusage ru{};
  wait4(pid, &ws, 0, &ru);
  return {seconds_since(t0), ru.ru_maxrss, WIFEXITED(ws) ? WEXITSTATUS(ws) : -1};
}

long count_lines(const std::string& path) {
  std::ifstream in(path);
  return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

}  // namespace

int main(int argc, char** argv) {
  bool suggest = false;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--suggest") == 0)
      suggest = true;
    else if (std::strcmp(argv[i], "--no-write-ins") == 0)
      write_in = 0;
    else
      sizes.push_back(std::atol(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  std::printf("| ballots | written in | counted in | files/s | peak memory | distinct names |%s\n",
              suggest ? " --suggest in | its peak memory |" : "");
  std::printf("|---:|---:|---:|---:|---:|---:|%s\n", suggest ? "---:|---:|" : "");
  for (long n : sizes) {
    char tmpl[] = "/tmp/tally-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::mt19937 rng(20270714);
    const Poll poll = make_poll(rng);
    const auto t0 = std::chrono::steady_clock::now();
    char name[32];
    for (long i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "/v%07ld.DAT", i);
      std::ofstream(dir + name, std::ios::binary) << ballot(poll, rng);
    }
    const double written = seconds_since(t0);
    const std::string out = dir + ".csv";
    const Measured m = run_tally({TALLY_EXE, "--format", "csv", dir}, out);
    const long names = count_lines(out) - 1;
    std::printf("| %ld | %.1f s | %.2f s | %.0f | %.1f MB | %ld |", n, written, m.seconds,
                static_cast<double>(n) / m.seconds, static_cast<double>(m.peak_kb) / 1024.0, names);
    if (suggest) {
      const Measured s = run_tally({TALLY_EXE, "--suggest", dir}, out);
      std::printf(" %.2f s | %.1f MB |", s.seconds, static_cast<double>(s.peak_kb) / 1024.0);
    }
    std::printf("%s\n", m.status == 0 ? "" : " (tally failed)");
    std::fflush(stdout);
    if (std::system(("rm -rf '" + dir + "' '" + out + "'").c_str()) != 0)
      std::fprintf(stderr, "tally_bench: could not remove %s\n", dir.c_str());
  }
  return 0;
}
