// Load figures for the ballot served over SSH: N voters at once, each a
// real ssh client in its own terminal, through OpenSSH's server on
// loopback, each casting a whole scripted ballot into one spool.
//
//   ssh_load_bench [--ballot PATH] [N ...]     (N: 10 100 500)
//
// For each N: the ballots kept (must be N), the wall time from the first
// connection to the last ballot, the slowest key-to-echo while all N are
// typing their handles, and the memory per voter (proportional set size
// of the ballot, and of the ballot with its sshd session processes).
// Each N is then run again with a plain session copying lines back as cat
// does as sshd's forced command (the same clients, the same keys, the
// terminal's echo), and the ballot's wall time and slowest echo are given
// as ratios to the peer's.
// Figures, not a test: nothing here passes or fails.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>  // the page checks report as assertions

#include "tests/e2e/ballot_e2e.h"
#include "tests/support/process_tree.h"
#include "tests/support/spool_box.h"
#include "tests/support/ssh_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WAIT_MS = 120000;
const std::string HANDLE = "voter";  // typed a key at a time, timed

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Waits until every one of `count` threads has arrived.
struct Barrier {
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0, count;
  explicit Barrier(int n) : count(n) {}
  void arrive() {
    std::unique_lock<std::mutex> lock(m);
    if (++waiting == count) {
      cv.notify_all();
    } else {
      cv.wait(lock, [&] { return waiting >= count; });
    }
  }
};

struct Voter {
  std::string key;
  std::string tag;
  bool reached_title = false;
  bool exited_ok = false;
  double slowest_echo_ms = 0;
  std::string trouble;
};

// The peer: a plain session behind the same sshd that copies each line
// back as cat does (sed, which ends at a line END: a Ctrl-D sent through
// did not end cat here), each client typing the same keys.
constexpr const char PEER_READY[] = "x";

void vote(SshServer* server, Voter* v, Barrier* at_title, Barrier* measured, std::mutex* start_lock,
          bool peer) {
  PtyRun run;
  PtyOptions opt;
  opt.path = "/usr/bin/ssh";
  opt.args = ssh_client_args(*server, v->key);
  opt.pipe_stderr = true;
  {
    // One fork at a time, so no session's terminal leaks into another's
    // client before it is marked close-on-exec.
    std::lock_guard<std::mutex> lock(*start_lock);
    if (!pty_start(&run, opt)) v->trouble = run.error;
  }
  if (peer && v->trouble.empty()) pty_send(&run, PEER_READY);
  v->reached_title =
      v->trouble.empty() &&
      (peer ? pty_wait_text(&run, PEER_READY, WAIT_MS)
            : pty_wait_until(
                  &run, [](const VtScreen& s) { return shows(s, page_cells("OPEN")); }, WAIT_MS));
  if (!v->reached_title && v->trouble.empty()) v->trouble = "no title page: " + run.err_text;
  at_title->arrive();
  measured->arrive();
  if (!v->reached_title) return;
  if (!peer) pty_send(&run, "  ");
  if (!peer && !pty_wait_text(&run, "Enter your handle:", WAIT_MS)) {
    v->trouble = "no handle prompt: ";
    v->trouble += pty_dump(&run);
    return;
  }
  // Each key of the handle, timed from the write to its echo in the field.
  for (std::size_t i = 0; i < HANDLE.size(); ++i) {
    // Appended, not "[" + string: GCC 12's -Wrestrict misfires on that
    // at -O2 (its bug 105329).
    std::string field = peer ? PEER_READY : "[";
    field.append(HANDLE, 0, i + 1);
    const Clock::time_point sent = Clock::now();
    pty_send(&run, HANDLE.substr(i, 1));
    if (!pty_wait_text(&run, field.c_str(), WAIT_MS)) {
      v->trouble = "no echo: ";
      v->trouble += pty_dump(&run);
      return;
    }
    v->slowest_echo_ms = std::max(v->slowest_echo_ms, ms_since(sent));
  }
  const std::string keys = whole_ballot_keys(HANDLE, v->tag);
  pty_send(&run, keys.substr(2 + HANDLE.size()) + (peer ? "\rEND\r" : ""), WAIT_MS);
  const PtyExit e = pty_wait_exit(&run, WAIT_MS);
  v->exited_ok = e.exited && e.code == 0;
  if (!v->exited_ok) {
    v->trouble = "ended badly: ";
    v->trouble += run.err_text;
    v->trouble += pty_dump(&run);
  }
}

struct Figures {
  double wall_s = 0, slowest_echo_ms = 0;
};

// A script that copies lines back whatever it is given (sshd's forced command
// passes the ballot's options), where the session's user can run it.
std::string copying_session() {
  char tmpl[] = "/tmp/ballot-copy-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  chmod(dir.c_str(), 0755);
  const std::string path = dir + "/copy-session";
  // Read in the terminal's own line mode, copied back as cat would, to a
  // last line that ends it.
  std::ofstream(path) << "#!/bin/sh\nstty sane\nexec sed -u '/^END$/q'\n";
  chmod(path.c_str(), 0755);
  return path;
}

Figures measure(const char* ballot, int n, bool peer) {
  SshServer server;
  if (!ssh_server_start(&server, ballot, n + 10)) {
    std::printf("| %d | sshd did not start: %s |\n", n, server.error.c_str());
    return {};
  }
  // A few keys, shared as voters share a host's few accounts.
  std::vector<std::string> keys;
  for (int k = 0; k < 4; ++k) {
    std::string fingerprint;
    keys.push_back(ssh_server_add_key(&server, "k" + std::to_string(k), &fingerprint));
  }
  std::vector<Voter> voters(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    voters[static_cast<std::size_t>(i)].key = keys[static_cast<std::size_t>(i) % keys.size()];
    std::string& tag = voters[static_cast<std::size_t>(i)].tag;
    tag = std::to_string(i);
    tag.insert(tag.begin(), 'V');
    tag += 's';
  }
  // The memory is taken once every voter is at the title page, and the
  // handles are typed only after that.
  Barrier at_title(n + 1), measured(n + 1);
  std::mutex start_lock;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (Voter& v : voters)
    threads.emplace_back(vote, &server, &v, &at_title, &measured, &start_lock, peer);
  at_title.arrive();
  long ballot_kb = 0, session_kb = 0;
  int ballots_running = 0;
  for (pid_t p : descendants(server.pid)) {
    const long kb = pss_kb(p);
    session_kb += kb;
    if (comm_of(p) == "ballot") {
      ballot_kb += kb;
      ++ballots_running;
    }
  }
  measured.arrive();
  for (std::thread& t : threads) t.join();
  const double wall_s = ms_since(start) / 1000;

  const SpoolBox box(server.spool);
  std::size_t kept = 0;
  for (const Voter& v : voters) {
    const auto it = std::find_if(box.ballots.begin(), box.ballots.end(), [&](const auto& b) {
      return b.second == whole_ballot_file(v.tag);
    });
    if (it != box.ballots.end() && box.complete(it->first)) ++kept;
  }
  double slowest = 0;
  int troubled = 0;
  for (const Voter& v : voters) {
    slowest = std::max(slowest, v.slowest_echo_ms);
    if (!v.trouble.empty()) {
      if (troubled++ == 0) std::fprintf(stderr, "N=%d: %s\n", n, v.trouble.c_str());
    }
  }
  if (peer) {
    std::size_t ended = 0;
    for (const Voter& v : voters) ended += v.exited_ok;
    std::printf("| %d, line-copying sessions | %zu ended | %.1f s | %.1f ms | | | %d |\n", n, ended,
                wall_s, slowest, troubled);
  } else {
    std::printf(
        "| %d | %zu | %.1f s | %.1f ms | %.0f KB | %.0f KB | %d |\n", n, kept, wall_s, slowest,
        ballots_running > 0 ? static_cast<double>(ballot_kb) / ballots_running : 0.0,
        ballots_running > 0 ? static_cast<double>(session_kb) / ballots_running : 0.0, troubled);
  }
  std::fflush(stdout);
  return {wall_s, slowest};
}

}  // namespace

int main(int argc, char** argv) {
  const char* ballot = BALLOT_EXE;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ballot") == 0 && i + 1 < argc) {
      ballot = argv[++i];
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {10, 100, 500};
  // Each voter holds a terminal and a pipe here.
  rlimit files{65536, 65536};
  setrlimit(RLIMIT_NOFILE, &files);
  std::printf("ballot: %s\n\n", ballot);
  std::printf(
      "| voters at once | ballots kept | wall time | slowest key-to-echo | memory per voter, "
      "ballot | "
      "ballot and its sshd processes | sessions in trouble |\n|---|---|---|---|---|---|---|\n");
  // Each N beside its peer, the two one after the other in the same run.
  const std::string cat = copying_session();
  std::vector<std::string> ratios;
  for (int n : counts) {
    const Figures b = measure(ballot, n, false);
    const Figures c = measure(cat.c_str(), n, true);
    char line[160];
    std::snprintf(line, sizeof line, "| %d | %.2f | %.2f |", n,
                  c.wall_s > 0 ? b.wall_s / c.wall_s : 0.0,
                  c.slowest_echo_ms > 0 ? b.slowest_echo_ms / c.slowest_echo_ms : 0.0);
    ratios.push_back(line);
  }
  std::printf(
      "\n| voters at once | wall time, ballot / copying session | slowest echo, ballot / copying "
      "session |\n"
      "|---|---|---|\n");
  for (const std::string& r : ratios) std::printf("%s\n", r.c_str());
  std::filesystem::remove_all(cat.substr(0, cat.rfind('/')));
  return 0;
}
