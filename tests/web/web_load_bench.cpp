// Load benchmark of web/serve (reports figures; not a test): N scripted
// voters at once, each casting a whole ballot one key at a time and
// waiting for the echo of each key before the next; the same voters
// through OpenSSH's server on loopback, each an ssh client in its own
// terminal, as the peer; and one voter typing beside three that flood.
//
//   web_load_bench [N ...]        default 10 100 300
//
// Reports ballots kept (each checked byte for byte), the wall time, the
// key-to-echo times (median, 99th percentile, slowest), memory at the
// peak (the bridge's own per voter, and each ballot process's), and the
// ratios: the largest N's p99 to the smallest's, the bridge's to sshd's,
// and the typing voter's p99 beside the flood to its p99 alone.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/serve_run.h"
#include "tests/support/spool_box.h"
#include "tests/support/ssh_server.h"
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

// A voter's connection: a WebSocket to the bridge, or an ssh client's
// terminal.
struct Voter {
  WsClient ws;
  int pty = -1;  // the ssh client's terminal, when through sshd
  pid_t ssh = -1;
  std::string pty_out;
  bool pty_closed = false;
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

// CPU time a process has used, user and system, in ms.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int fd_of(const Voter& v) { return v.pty >= 0 ? v.pty : v.ws.fd; }
bool closed(const Voter& v) { return v.pty >= 0 ? v.pty_closed : v.ws.closed; }
const std::string& output(const Voter& v) { return v.pty >= 0 ? v.pty_out : v.ws.received; }

void pump(Voter* v) {
  if (v->pty < 0) {
    ws_pump(&v->ws, 0);
    return;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = read(v->pty, buf, sizeof buf);
    if (n > 0) {
      v->pty_out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    v->pty_closed = true;  // EIO: the client has ended
    return;
  }
}

void send_key(Voter* v, const std::string& k) {
  if (v->pty < 0) {
    ws_send(&v->ws, k);
    return;
  }
  (void)!write(v->pty, k.data(), k.size());
}

// An ssh client in an 80 x 25 terminal of its own, non-blocking.
bool start_ssh(Voter* v, const SshServer& server, const std::string& key) {
  std::vector<std::string> args = {"/usr/bin/ssh"};
  for (const std::string& a : ssh_client_args(server, key)) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  v->ssh = forkpty(&v->pty, nullptr, nullptr, &ws);
  if (v->ssh < 0) return false;
  if (v->ssh == 0) {
    setenv("TERM", "xterm-256color", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(v->pty, F_SETFL, fcntl(v->pty, F_GETFL) | O_NONBLOCK);
  fcntl(v->pty, F_SETFD, FD_CLOEXEC);
  return true;
}

enum class Peer { BRIDGE, SSHD };

struct Figures {
  double median = 0, p99 = 0;
  int kept = 0;
};

Figures run(int n, Peer peer) {
  ServeRun serve;
  SshServer sshd;
  const std::string settings = "max_voters = " + std::to_string(n) +
                               "\nmax_per_address = " + std::to_string(n) +
                               "\nmax_connections_per_address = " + std::to_string(n + 10) +
                               "\nmax_per_address_per_minute = 100000\n";
  pid_t server = -1;
  std::string spool;
  std::vector<std::string> ssh_keys;
  if (peer == Peer::BRIDGE) {
    if (!serve_start(&serve, SERVE_EXE, settings, TEST_SETTINGS)) {
      std::printf("serve did not start: %s\n", serve.log.c_str());
      return {};
    }
    server = serve.pid;
    spool = serve.dir;
  } else {
    if (!ssh_server_start(&sshd, BALLOT_EXE, n + 10)) {
      std::printf("sshd did not start: %s\n", sshd.error.c_str());
      return {};
    }
    server = sshd.pid;
    spool = sshd.spool;
    for (int k = 0; k < 4; ++k) {
      std::string fingerprint;
      const std::string name = std::string(1, static_cast<char>('a' + k));
      ssh_keys.push_back(ssh_server_add_key(&sshd, name, &fingerprint));
    }
  }
  const long bridge_idle_kb = rss_kb(server);
  std::vector<std::unique_ptr<Voter>> voters;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto v = std::make_unique<Voter>();
    v->keys = script(i);
    if (peer == Peer::BRIDGE) {
      if (!ws_connect(&v->ws, serve.port, {"Origin: " + serve_origin(&serve)})) v->failed = true;
    } else if (!start_ssh(v.get(), sshd, ssh_keys[static_cast<std::size_t>(i) % ssh_keys.size()])) {
      v->failed = true;
    }
    v->last_output = Clock::now();
    voters.push_back(std::move(v));
  }
  // Over SSH the first key waits for the title page: the login comes first.
  const std::string title = "Press any key";
  std::vector<double> echoes;
  long peak_bridge_kb = 0, peak_ballots_kb = 0;
  int timeouts = 0;
  auto last_sample = Clock::now();
  std::vector<pollfd> fds;
  std::vector<Voter*> polled;
  for (;;) {
    fds.clear();
    polled.clear();
    for (auto& v : voters) {
      if (v->failed || closed(*v)) continue;
      fds.push_back({fd_of(*v), POLLIN, 0});
      polled.push_back(v.get());
    }
    if (fds.empty()) break;
    poll(fds.data(), fds.size(), 5);
    const auto now = Clock::now();
    // Only the voters with something to read are read: the client's own
    // cost must not grow with the square of the voters.
    for (std::size_t i = 0; i < fds.size(); ++i) {
      Voter* v = polled[i];
      if (fds[i].revents != 0) pump(v);
      if (output(*v).size() > v->seen) {
        if (v->waiting) echoes.push_back(ms(now - v->sent));
        v->waiting = false;
        v->seen = output(*v).size();
        v->last_output = now;
      }
      if (v->waiting && ms(now - v->sent) > ECHO_TIMEOUT_MS) {
        ++timeouts;
        v->waiting = false;
      }
      if (v->next == 0 && output(*v).find(title) == std::string::npos) continue;
      if (!v->waiting && v->next < v->keys.size() && ms(now - v->last_output) >= QUIET_MS) {
        send_key(v, v->keys[v->next++]);
        v->sent = now;
        v->waiting = true;
      }
    }
    if (ms(now - last_sample) > 200) {
      last_sample = now;
      long ballots = 0;
      if (peer == Peer::BRIDGE)
        for (pid_t p : serve_children(&serve)) ballots += rss_kb(p);
      peak_bridge_kb = std::max(peak_bridge_kb, rss_kb(server));
      peak_ballots_kb = std::max(peak_ballots_kb, ballots);
    }
  }
  const double wall_s = ms(Clock::now() - start) / 1000;
  const double server_cpu_ms = peer == Peer::BRIDGE ? cpu_ms(server) : 0;
  if (peer == Peer::BRIDGE) serve_wait_no_children(&serve, 10000);
  for (auto& v : voters)
    if (v->ssh > 0) {
      waitpid(v->ssh, nullptr, 0);
      close(v->pty);
    }
  // Kept: the ballot exact and its receipt complete, from this voter.
  int kept = 0;
  const std::string want = expected_ballot();
  const SpoolBox box(spool);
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
      "%4d voters %s: %d of %d ballots kept, %.1f s, echo median %.2f ms, p99 %.2f ms, slowest "
      "%.1f ms, %d keys unanswered",
      n, peer == Peer::BRIDGE ? "through the bridge" : "through sshd   ", kept, n, wall_s, at(0.5),
      at(0.99), echoes.empty() ? 0.0 : echoes.back(), timeouts);
  if (peer == Peer::BRIDGE)
    std::printf(
        "; bridge %.0f KB per voter (%ld KB idle), ballot process %.0f KB each; the bridge's "
        "CPU %.0f ms in all, %.1f us a key",
        static_cast<double>(peak_bridge_kb - bridge_idle_kb) / n, bridge_idle_kb,
        static_cast<double>(peak_ballots_kb) / n, server_cpu_ms,
        echoes.empty() ? 0.0 : server_cpu_ms * 1000 / static_cast<double>(echoes.size()));
  std::printf("\n");
  std::fflush(stdout);
  return {at(0.5), at(0.99), kept};
}

// One voter typing a whole ballot, alone and then beside three that send
// keys into a field as fast as the bridge takes them: the typing voter's
// p99 echo both ways.
void flood(int flooders) {
  ServeRun serve;
  if (!serve_start(&serve, SERVE_EXE, "max_per_address = 10\n", TEST_SETTINGS)) return;
  const std::string origin = "Origin: " + serve_origin(&serve);
  const std::string junk(4000, 'f');
  double alone = 0, beside = 0;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<WsClient>> floods;
    if (round == 1)
      for (int i = 0; i < flooders; ++i) {
        floods.push_back(std::make_unique<WsClient>());
        ws_connect(floods.back().get(), serve.port, {origin});
        ws_send(floods.back().get(), "x joe\r\r\r  ");
      }
    Voter v;
    v.keys = script(round);
    ws_connect(&v.ws, serve.port, {origin});
    v.last_output = Clock::now();
    std::vector<double> echoes;
    while (!v.ws.closed) {
      std::vector<pollfd> fds = {{v.ws.fd, POLLIN, 0}};
      for (auto& f : floods) fds.push_back({f->fd, POLLIN | POLLOUT, 0});
      poll(fds.data(), fds.size(), 2);
      const auto now = Clock::now();
      for (std::size_t i = 0; i < floods.size(); ++i) {
        ws_pump(floods[i].get(), 0);
        floods[i]->received.clear();
        if (fds[i + 1].revents & POLLOUT) ws_send(floods[i].get(), junk);
      }
      ws_pump(&v.ws, 0);
      if (v.ws.received.size() > v.seen) {
        if (v.waiting) echoes.push_back(ms(now - v.sent));
        v.waiting = false;
        v.seen = v.ws.received.size();
        v.last_output = now;
      }
      if (!v.waiting && v.next < v.keys.size() && ms(now - v.last_output) >= QUIET_MS) {
        ws_send(&v.ws, v.keys[v.next++]);
        v.sent = now;
        v.waiting = true;
      }
      if (v.next == v.keys.size() && !v.waiting && ms(now - v.last_output) > 2000) break;
    }
    std::sort(echoes.begin(), echoes.end());
    const double p99 =
        echoes.empty()
            ? 0
            : echoes[static_cast<std::size_t>(0.99 * static_cast<double>(echoes.size() - 1))];
    (round == 0 ? alone : beside) = p99;
  }
  std::printf("one voter typing: p99 echo %.2f ms alone, %.2f ms beside %d flooding (ratio %.2f)\n",
              alone, beside, flooders, alone > 0 ? beside / alone : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10, 100, 300};
  std::vector<Figures> bridge, sshd;
  for (int n : sizes) bridge.push_back(run(n, Peer::BRIDGE));
  const bool with_sshd = ssh_server_installed();
  if (with_sshd)
    for (int n : sizes) sshd.push_back(run(n, Peer::SSHD));
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("p99 echo, %d voters to %d: %.2f through the bridge", sizes.back(), sizes.front(),
              ratio(bridge.back().p99, bridge.front().p99));
  if (with_sshd) std::printf(", %.2f through sshd", ratio(sshd.back().p99, sshd.front().p99));
  std::printf("\n");
  if (with_sshd)
    for (std::size_t i = 0; i < sizes.size(); ++i)
      std::printf("%d voters: the bridge's p99 echo to sshd's %.2f, median %.2f\n", sizes[i],
                  ratio(bridge[i].p99, sshd[i].p99), ratio(bridge[i].median, sshd[i].median));
  flood(3);
  return 0;
}
