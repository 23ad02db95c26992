// Load benchmark of web/serve (reports figures; not a test): N scripted
// WebSocket voters at once, each casting a whole ballot one key at a time
// and waiting for the echo of each key before the next.
//
//   web_load_bench [N ...]        default 10 100 300
//
// Reports ballots kept (each checked byte for byte), the wall time, the
// key-to-echo times (median, 99th percentile, slowest), and memory at the
// peak: the bridge's own per voter, and each ballot process's.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/serve_run.h"
#include "tests/support/spool_box.h"
#include "tests/support/test_upload_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int QUIET_MS = 15;  // no more output this long: the key is answered
constexpr int ECHO_TIMEOUT_MS = 10000;

std::string handle_of(int i) {
  std::string h = std::to_string(i);
  h.insert(h.begin(), 'v');
  return h;
}
std::string answer_of(int field) {
  std::string a = "az";
  a[0] = static_cast<char>('a' + field % 26);
  return a;
}

// One key per step: pages, the handle, fifty answers, the closing pages.
std::vector<std::string> script(int i) {
  std::vector<std::string> k = {"x", " "};
  for (char c : handle_of(i)) k.push_back(std::string(1, c));
  for (const char* s : {"\r", "\r", "\r", " "}) k.push_back(s);
  for (int f = 0; f < 50; ++f) {
    if (f % 10 == 0) k.push_back(" ");
    for (char c : answer_of(f)) k.push_back(std::string(1, c));
    k.push_back("\r");
  }
  for (int p = 0; p < 4; ++p) k.push_back(" ");  // the save's key, MEMLIST, THANKS, CLOSE
  return k;
}

std::string expected_ballot() {
  std::string b = "MIRQ";
  for (int f = 0; f < 50; ++f) {
    std::string field = answer_of(f);
    field.resize(81, '\0');
    b += field;
  }
  return b;
}

struct Voter {
  WsClient ws;
  std::vector<std::string> keys;
  std::size_t next = 0;
  bool waiting = false;  // a key sent, its echo not yet here
  Clock::time_point sent, last_output;
  std::size_t seen = 0;  // bytes of output seen so far
  bool failed = false;
};

// The handle's ballot, by the plain name rule (v7.DAT) or in a spool
// (....v7.DAT).
bool ballot_of(const std::string& name, const std::string& handle) {
  std::string tail = handle;
  tail += ".DAT";
  if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  return name.size() == tail.size() || name[name.size() - tail.size() - 1] == '.';
}

long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void run(int n) {
  ServeRun serve;
  const std::string settings = "max_voters = " + std::to_string(n) +
                               "\nmax_per_address = " + std::to_string(n) +
                               "\nmax_per_address_per_minute = 100000\n";
  if (!serve_start(&serve, SERVE_EXE, settings, TEST_SETTINGS)) {
    std::printf("serve did not start: %s\n", serve.log.c_str());
    return;
  }
  const long bridge_idle_kb = rss_kb(serve.pid);
  std::vector<std::unique_ptr<Voter>> voters;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto v = std::make_unique<Voter>();
    v->keys = script(i);
    if (!ws_connect(&v->ws, serve.port, {"Origin: " + serve_origin(&serve)})) v->failed = true;
    v->last_output = Clock::now();
    voters.push_back(std::move(v));
  }
  std::vector<double> echoes;
  long peak_bridge_kb = 0, peak_ballots_kb = 0;
  int timeouts = 0;
  auto last_sample = Clock::now();
  for (;;) {
    std::vector<pollfd> fds;
    bool any = false;
    for (auto& v : voters) {
      if (v->failed || v->ws.closed) continue;
      any = true;
      fds.push_back({v->ws.fd, POLLIN, 0});
    }
    if (!any) break;
    poll(fds.data(), fds.size(), 5);
    const auto now = Clock::now();
    for (auto& v : voters) {
      if (v->failed || v->ws.closed) continue;
      ws_pump(&v->ws, 0);
      if (v->ws.received.size() > v->seen) {
        if (v->waiting) echoes.push_back(ms(now - v->sent));
        v->waiting = false;
        v->seen = v->ws.received.size();
        v->last_output = now;
      }
      if (v->waiting && ms(now - v->sent) > ECHO_TIMEOUT_MS) {
        ++timeouts;
        v->waiting = false;
      }
      if (!v->waiting && v->next < v->keys.size() && ms(now - v->last_output) >= QUIET_MS) {
        ws_send(&v->ws, v->keys[v->next++]);
        v->sent = now;
        v->waiting = true;
      }
    }
    if (ms(now - last_sample) > 200) {
      last_sample = now;
      long ballots = 0;
      for (pid_t p : serve_children(&serve)) ballots += rss_kb(p);
      peak_bridge_kb = std::max(peak_bridge_kb, rss_kb(serve.pid));
      peak_ballots_kb = std::max(peak_ballots_kb, ballots);
    }
  }
  const double wall_s = ms(Clock::now() - start) / 1000;
  serve_wait_no_children(&serve, 10000);
  // Kept: the ballot exact and its receipt complete, from this voter.
  int kept = 0;
  const std::string want = expected_ballot();
  const SpoolBox box(serve.dir);
  for (int i = 0; i < n; ++i)
    for (const auto& [name, bytes] : box.ballots)
      if (ballot_of(name, handle_of(i)) && bytes == want && box.complete(name) &&
          receipt_value(box.receipt_of(name), "remote") == "127.0.0.1")
        ++kept;
  std::sort(echoes.begin(), echoes.end());
  auto at = [&](double q) {
    return echoes.empty()
               ? 0.0
               : echoes[static_cast<std::size_t>(q * static_cast<double>(echoes.size() - 1))];
  };
  std::printf(
      "%4d voters: %d of %d ballots kept, %.1f s, echo median %.1f ms, p99 %.1f ms, slowest %.1f "
      "ms, "
      "%d keys unanswered; bridge %.0f KB per voter (%ld KB idle), ballot process %.0f KB each\n",
      n, kept, n, wall_s, at(0.5), at(0.99), echoes.empty() ? 0.0 : echoes.back(), timeouts,
      static_cast<double>(peak_bridge_kb - bridge_idle_kb) / n, bridge_idle_kb,
      static_cast<double>(peak_ballots_kb) / n);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10, 100, 300};
  for (int n : sizes) run(n);
  return 0;
}
