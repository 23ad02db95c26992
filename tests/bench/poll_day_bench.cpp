// A poll day, rehearsed (reports figures; not a test): N voters at once, a
// third each through OpenSSH's server, the browser bridge and door runs
// over pipes, every one casting a scripted ballot into one spool; then the
// tally. The browser voters give vote keys (made by ballot-keys), a tenth
// of the SSH and browser voters vote twice, and a few door callers type
// the handle of an SSH voter, so their ballots are contested.
//
//   poll_day_bench [N ...]        default 100 300 600
//
// For each N: ballots cast, kept in the spool, counted, replaced and
// contested, each checked against what the script cast (they must match
// exactly); the wall time of each part and its memory while every voter
// waits at the title page (the tally's peak); and beside
// each a peer measured in the same run: the same SSH logins forced into
// /bin/true, the same keys read over pipes by cat, and sha256sum over the
// spool for the tally.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>  // the page checks report as assertions

#include "door/door_start.h"
#include "tests/e2e/ballot_e2e.h"
#include "tests/support/door_caller.h"
#include "tests/support/process_tree.h"
#include "tests/support/run_program.h"
#include "tests/support/serve_run.h"
#include "tests/support/spool_box.h"
#include "tests/support/ssh_server.h"
#include "tests/support/test_upload_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WAIT_MS = 300000;
constexpr int REVOTE_EVERY = 10;  // every tenth SSH and browser voter votes twice
constexpr int SHARE_EVERY = 20;   // every twentieth door caller types an SSH voter's handle

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

enum Part { SSH, WEB, DOOR, PARTS };
const char* const PART_NAMES[PARTS] = {"SSH", "browser bridge", "door over pipes"};

// One ballot as a script: the pages' keys, a vote key where asked, the
// handle, and the tag as the first answer of each form (so the tally's
// names tell the ballots apart); `enter` is the transport's Enter.
std::string script(const std::string& vote_key, const std::string& handle, const std::string& tag,
                   const std::string& enter, bool clear_field) {
  std::string k = "x ";
  if (!vote_key.empty()) k += vote_key + enter;
  if (clear_field) k += "\x18";  // a board's alias stands in the field
  k += handle + enter + enter + enter + " ";
  for (int s = 0; s < 5; ++s) {
    k += " " + tag + enter;
    for (int f = 1; f < 10; ++f) k += enter;
  }
  return k + "    ";
}

// One ballot cast: who, how, and what the tally must make of it.
struct Cast {
  Part part;
  std::string handle, tag, vote_key;
  int ssh_key = -1;  // index into the SSH keys
  bool ok = false;
  std::string trouble;
};

Cast cast_of(Part part, std::string handle, std::string tag, std::string vote_key = "",
             int ssh_key = -1) {
  Cast c;
  c.part = part;
  c.handle = std::move(handle);
  c.tag = std::move(tag);
  c.vote_key = std::move(vote_key);
  c.ssh_key = ssh_key;
  return c;
}

// The memory of a part while every first-wave voter waits at its title
// page: the server's own processes (sshd and its sessions, the bridge;
// proportional set sizes), and the ballots running then with their
// resident memory (the bridge's ballots close their smaps to others).
struct Peak {
  long total_kb = 0;
  long ballots_kb = 0;
  int ballots = 0;
};

void record(long total, long ballots_kb, int ballots, Peak* peak) {
  peak->total_kb = std::max(peak->total_kb, total);
  if (ballots > peak->ballots) {
    peak->ballots = ballots;
    peak->ballots_kb = ballots_kb;
  }
}

void sample_server(pid_t root, Peak* peak) {
  long total = pss_kb(root), ballots_kb = 0;
  int ballots = 0;
  for (pid_t p : descendants(root)) {
    const long kb = resident_kb(p);
    if (comm_of(p) != "ballot") {
      total += pss_kb(p);
    } else if (kb > 0) {  // an ended one, not yet reaped, holds none
      ballots_kb += kb;
      ++ballots;
    }
  }
  record(total, ballots_kb, ballots, peak);
}

// The door ballots are this program's own children (the servers' are
// further down).
void sample_doors(Peak* peak) {
  long total = 0, ballots_kb = 0;
  int ballots = 0;
  for (pid_t p : descendants(getpid())) {
    const long kb = resident_kb(p);
    if (parent_of(p) != getpid() || kb == 0 || comm_of(p) != "ballot") continue;
    ballots_kb += kb;
    ++ballots;
  }
  record(total, ballots_kb, ballots, peak);
}

// Every voter of the first wave meets the others at its title page (or
// where it gave up), so the memory is taken with all of them there; the
// second meeting lets them go on once it has been.
struct Meet {
  std::barrier<>* at_title;
  bool met = false;
  void operator()() {
    if (at_title == nullptr || met) return;
    met = true;
    at_title->arrive_and_wait();
    at_title->arrive_and_wait();
  }
  ~Meet() { (*this)(); }
};

void cast_ssh(const SshServer& server, const std::vector<std::string>& keys, Cast* c,
              std::mutex* fork_lock, Meet* meet) {
  PtyRun run;
  PtyOptions opt;
  opt.path = "/usr/bin/ssh";
  opt.args = ssh_client_args(server, keys[static_cast<std::size_t>(c->ssh_key)]);
  opt.pipe_stderr = true;
  {
    std::lock_guard<std::mutex> lock(*fork_lock);
    if (!pty_start(&run, opt)) c->trouble = run.error;
  }
  if (!c->trouble.empty()) return;
  const bool title = pty_wait_text(&run, "Press any key", WAIT_MS);
  (*meet)();
  if (!title) {
    c->trouble = "no title page: " + run.err_text;
    return;
  }
  pty_send(&run, script("", c->handle, c->tag, "\r", false), WAIT_MS);
  const PtyExit e = pty_wait_exit(&run, WAIT_MS);
  c->ok = e.exited && e.code == 0;
  if (!c->ok) c->trouble = "ended badly: " + run.err_text;
}

void cast_web(const ServeRun* serve, Cast* c, Meet* meet) {
  WebVoter v;
  if (!voter_connect(&v, serve)) {
    c->trouble = "no connection";
    return;
  }
  const bool title = voter_wait_text(&v, "Press any key", WAIT_MS);
  (*meet)();
  if (!title) {
    c->trouble = "no title page";
    return;
  }
  ws_send(&v.ws, script(c->vote_key, c->handle, c->tag, "\r", false));
  c->ok =
      voter_wait_text(&v, "Your ballot was received", WAIT_MS) && voter_wait_closed(&v, WAIT_MS);
  if (!c->ok) c->trouble = "not received: " + vt_dump(&v.screen).substr(0, 400);
}

void cast_door(const TempDir& node, const std::string& spool, int i, Cast* c, std::mutex* fork_lock,
               Meet* meet) {
  const std::string drop = node.file("door32." + std::to_string(i) + ".sys");
  {
    std::ofstream(drop) << "2\r\n9\r\n38400\r\nSunrise BBS\r\n17\r\nReal Name\r\nDoor" << i
                        << "\r\n30\r\n60\r\n1\r\n"
                        << (i % 8 + 1) << "\r\n";
  }
  DoorCall call;
  DoorCallOptions opt;
  opt.path = BALLOT_EXE;
  opt.via = VIA_PIPES;
  opt.args = {"--door", drop, "--ballots", spool};
  opt.env = {"BALLOT_UPLOAD=" + node.file("upload.conf")};
  {
    std::lock_guard<std::mutex> lock(*fork_lock);
    if (!door_start_call(&call, opt)) c->trouble = call.error;
  }
  if (!c->trouble.empty()) return;
  const bool title = door_wait_text(&call, "Press any key", WAIT_MS);
  (*meet)();
  if (!title) {
    c->trouble = "no title page: " + call.err_text;
    return;
  }
  door_send(&call, script("", c->handle, c->tag, "\r\n", true), WAIT_MS);
  // The door holds its closing notice until the caller presses a key.
  if (door_wait_text(&call, DOOR_HOLD_LINE, WAIT_MS)) door_send(&call, " ", WAIT_MS);
  const PtyExit e = door_wait_exit(&call, WAIT_MS);
  c->ok = e.exited && e.code == 0;
  if (!c->ok) c->trouble = "ended badly: " + call.err_text;
}

// Runs a program to its end; its wall time and peak resident memory. GNU
// time starts it and reads its memory: a child forked from this large
// process and then exec'd would count this one's pages as its own.
bool timed_run(std::vector<std::string> argv, const std::string& out_path,
               const std::string& memory_path, double* seconds, long* max_rss_kb, int* status) {
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", memory_path});
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    if (out == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid) return false;
  *seconds = seconds_since(start);
  std::ifstream memory(memory_path);
  memory >> *max_rss_kb;
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return true;
}

// The number after "key": in the tally's JSON.
long json_count(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": ");
  return at == std::string::npos ? -1 : std::atol(json.c_str() + at + key.size() + 4);
}

// Entries of a JSON array of objects, by their opening braces.
long json_entries(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": [");
  if (at == std::string::npos) return -1;
  const std::size_t end = json.find(']', at);
  long n = 0;
  for (std::size_t p = json.find('{', at); p < end; p = json.find('{', p + 1)) ++n;
  return n;
}

struct Figures {
  double wall_s = 0;
  double peer_s = 0;
  Peak peak;
};

void poll_day(int n) {
  const int per_part = std::max(1, n / 3);
  // The spool is the bridge's ballot folder; SSH and the doors write
  // there too.
  TempDir work;
  const ProgramRun made = run_program(
      {BALLOT_KEYS_EXE, "make", std::to_string(per_part), "--sheet", work.file("sheet.txt")});
  if (made.status != 0) {
    std::printf("| %d | ballot-keys failed: %s |\n", n, made.err.c_str());
    return;
  }
  work.write("keys.txt", made.out);
  const std::vector<std::string> vote_keys = output_lines(made.out);
  ServeRun serve;
  if (!serve_start(&serve, SERVE_EXE,
                   "max_voters = " + std::to_string(3 * n) +
                       "\nmax_per_address = 1000\nmax_per_address_per_minute = 100000\n"
                       // Every scripted voter comes from loopback, and pastes its
                       // whole ballot at once: no flood, but past a typist's budget.
                       "max_connections_per_address = 100000\nmax_keys_per_second = 1000000\n",
                   std::string(TEST_SETTINGS) + "vote_keys = " + work.file("keys.txt") + "\n")) {
    std::printf("| %d | serve did not start: %s |\n", n, serve.log.c_str());
    return;
  }
  const std::string spool = serve.dir;
  // The SSH sessions' user may be another.
  chmod(spool.substr(0, spool.rfind('/')).c_str(), 0755);
  chmod(spool.c_str(), 01777);
  SshServer server;
  if (!ssh_server_start(&server, BALLOT_EXE, 2 * n + 10)) {
    std::printf("| %d | sshd did not start: %s |\n", n, server.error.c_str());
    return;
  }
  rmdir(server.spool.c_str());
  if (symlink(spool.c_str(), server.spool.c_str()) != 0) {
    std::printf("| %d | no link to the spool: %s |\n", n, std::strerror(errno));
    return;
  }
  std::vector<std::string> ssh_keys;
  for (int k = 0; k < per_part; ++k) {
    std::string fingerprint;
    ssh_keys.push_back(ssh_server_add_key(&server, "k" + std::to_string(k), &fingerprint));
  }
  TempDir node;
  node.write("upload.conf", TEST_SETTINGS);
  chmod(work.path.c_str(), 0755);
  chmod(work.file("keys.txt").c_str(), 0644);

  // The script: first ballots, then the re-votes, all parts at once.
  std::vector<Cast> casts;
  for (int i = 0; i < per_part; ++i) {
    const std::string at = std::to_string(i);
    casts.push_back(cast_of(SSH, "s" + at, "S" + at + "a", "", i));
    casts.push_back(cast_of(WEB, "w" + at, "W" + at + "a", vote_keys[static_cast<std::size_t>(i)]));
    casts.push_back(cast_of(DOOR, (i % SHARE_EVERY == 0 ? "s" : "d") + at, "D" + at + "a"));
  }
  std::vector<Cast> revotes;
  for (const Cast& c : casts)
    if (c.part != DOOR && std::atoi(c.handle.c_str() + 1) % REVOTE_EVERY == 0) {
      Cast again = c;
      again.tag = c.tag.substr(0, c.tag.size() - 1) + "b";
      again.handle = c.part == WEB ? "r" + c.handle : c.handle;  // a key keeps its voter
      revotes.push_back(again);
    }

  Figures fig[PARTS];
  std::mutex fork_lock;
  const Clock::time_point day = Clock::now();
  Clock::time_point part_end[PARTS] = {day, day, day};
  std::mutex end_lock;
  auto run_wave = [&](std::vector<Cast>& wave, bool measured) {
    std::barrier<> at_title(static_cast<std::ptrdiff_t>(wave.size()) + 1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < wave.size(); ++i)
      threads.emplace_back([&, i] {
        Cast& c = wave[i];
        Meet meet{measured ? &at_title : nullptr};
        if (c.part == SSH) cast_ssh(server, ssh_keys, &c, &fork_lock, &meet);
        if (c.part == WEB) cast_web(&serve, &c, &meet);
        if (c.part == DOOR) cast_door(node, spool, static_cast<int>(i), &c, &fork_lock, &meet);
        meet();
        std::lock_guard<std::mutex> lock(end_lock);
        part_end[c.part] = std::max(part_end[c.part], Clock::now());
      });
    if (measured) {
      at_title.arrive_and_wait();
      sample_server(server.pid, &fig[SSH].peak);
      sample_server(serve.pid, &fig[WEB].peak);
      sample_doors(&fig[DOOR].peak);
      at_title.arrive_and_wait();
    }
    for (std::thread& t : threads) t.join();
  };
  run_wave(casts, true);
  run_wave(revotes, false);
  const double day_s = seconds_since(day);
  for (int p = 0; p < PARTS; ++p)
    fig[p].wall_s = std::chrono::duration<double>(part_end[p] - day).count();

  int cast_ok = 0;
  for (const std::vector<Cast>* wave : {&casts, &revotes})
    for (const Cast& c : *wave) {
      if (c.ok) ++cast_ok;
      if (!c.ok)
        std::fprintf(stderr, "N=%d %s %s: %s\n", n, PART_NAMES[c.part], c.tag.c_str(),
                     c.trouble.c_str());
    }
  // What the script must come to: every voter once, less the contested
  // losers (an SSH voter and a door caller of one handle: the latest counts).
  const long all_cast = static_cast<long>(casts.size() + revotes.size());
  const long expected_replaced = static_cast<long>(revotes.size());
  long expected_contested = 0;
  for (const Cast& c : casts)
    if (c.part == DOOR && c.handle[0] == 's') expected_contested += 2;
  const long expected_counted = static_cast<long>(casts.size()) - expected_contested / 2;

  const SpoolBox box(spool);
  long kept = 0;
  for (const auto& [name, bytes] : box.ballots)
    if (box.complete(name)) ++kept;

  // The tally, and sha256sum over the same files as its peer.
  double tally_s = 0, sum_s = 0;
  long tally_kb = 0, sum_kb = 0;
  int tally_status = -1, sum_status = -1;
  timed_run({TALLY_EXE, "--keys", work.file("keys.txt"), "--format", "json", spool},
            work.file("tally.json"), work.file("tally.memory"), &tally_s, &tally_kb, &tally_status);
  std::vector<std::string> sum_args = {"sha256sum"};
  for (const auto& [name, bytes] : box.ballots) {
    sum_args.push_back(spool + "/" + name);
    sum_args.push_back(spool + "/" + SpoolBox::receipt_name(name));
  }
  timed_run(sum_args, work.file("sums.txt"), work.file("sums.memory"), &sum_s, &sum_kb,
            &sum_status);
  const std::string json = work.read("tally.json");
  const long counted = json_count(json, "ballots_counted");
  const long replaced = json_entries(json, "replaced");
  const long contested = json_entries(json, "contested");
  const long refused = json_entries(json, "not_counted");
  // The names counted are the tags of each voter's latest ballot, and of
  // one ballot of each contested pair.
  std::set<std::string> want_tags;
  for (const Cast& c : casts) want_tags.insert(c.tag);
  for (const Cast& c : revotes) {
    want_tags.erase(c.tag.substr(0, c.tag.size() - 1) + "a");
    want_tags.insert(c.tag);
  }
  long tags_found = 0;
  for (const std::string& t : want_tags)
    if (json.find("\"name\": \"" + t + "\"") != std::string::npos) ++tags_found;
  const bool exact = cast_ok == all_cast && kept == all_cast && counted == expected_counted &&
                     replaced == expected_replaced && contested == expected_contested &&
                     refused == 0 && tally_status == 0 && tags_found == expected_counted;

  // The peers of the ballot's own parts: the same logins forced into
  // /bin/true, the same keys read by cat over pipes.
  {
    // Its throwaway user is named for this process: one server at a time.
    ssh_server_stop(&server);
    SshServer bare;
    if (!ssh_server_start(&bare, "/bin/true", 2 * n + 10))
      std::fprintf(stderr, "the peer's sshd did not start: %s\n", bare.error.c_str());
    else {
      std::vector<std::string> bare_keys;
      for (int k = 0; k < per_part; ++k) {
        std::string fingerprint;
        bare_keys.push_back(ssh_server_add_key(&bare, "k" + std::to_string(k), &fingerprint));
      }
      const Clock::time_point start = Clock::now();
      std::vector<std::thread> threads;
      for (int i = 0; i < per_part; ++i)
        threads.emplace_back([&, i] {
          PtyRun run;
          PtyOptions opt;
          opt.path = "/usr/bin/ssh";
          opt.args = ssh_client_args(bare, bare_keys[static_cast<std::size_t>(i)]);
          {
            std::lock_guard<std::mutex> lock(fork_lock);
            if (!pty_start(&run, opt)) return;
          }
          pty_wait_exit(&run, WAIT_MS);
        });
      for (std::thread& t : threads) t.join();
      fig[SSH].peer_s = seconds_since(start);
    }
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < per_part; ++i)
      threads.emplace_back([&, i] {
        DoorCall call;
        DoorCallOptions opt;
        opt.path = "/bin/cat";
        opt.via = VIA_PIPES;
        {
          std::lock_guard<std::mutex> lock(fork_lock);
          if (!door_start_call(&call, opt)) return;
        }
        door_send(&call, script("", "d" + std::to_string(i), "D", "\r\n", true), WAIT_MS);
        door_hang_up(&call);
        door_wait_exit(&call, WAIT_MS);
      });
    for (std::thread& t : threads) t.join();
    fig[DOOR].peer_s = seconds_since(start);
  }

  std::printf("\nN = %d (%d a part), the poll day %.1f s:\n\n", n, per_part, day_s);
  std::printf("| cast | kept | counted | replaced | contested | not counted | as scripted |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %d of %ld | %ld | %ld of %ld | %ld of %ld | %ld of %ld | %ld | %s |\n\n", cast_ok,
              all_cast, kept, counted, expected_counted, replaced, expected_replaced, contested,
              expected_contested, refused, exact ? "yes, exactly" : "NO");
  std::printf(
      "| part | wall time | peer | peer's time | ratio | the server's processes (PSS) "
      "| ballots running | per ballot (resident) |\n");
  std::printf("|---|---:|---|---:|---:|---:|---:|---:|\n");
  const char* peers[PARTS] = {"logins into /bin/true", "none", "cat over pipes"};
  for (int p = 0; p < PARTS; ++p) {
    const Figures& f = fig[p];
    char ratio[32] = "-", peer[32] = "-";
    if (f.peer_s > 0) {
      std::snprintf(ratio, sizeof ratio, "%.1f", f.wall_s / f.peer_s);
      std::snprintf(peer, sizeof peer, "%.2f s", f.peer_s);
    }
    std::printf("| %s | %.2f s | %s | %s | %s | %.1f MB | %d | %.0f KB |\n", PART_NAMES[p],
                f.wall_s, peers[p], peer, ratio, static_cast<double>(f.peak.total_kb) / 1024,
                f.peak.ballots,
                f.peak.ballots > 0 ? static_cast<double>(f.peak.ballots_kb) / f.peak.ballots : 0.0);
  }
  std::printf(
      "| tally --keys | %.3f s | sha256sum of the spool | %.3f s | %.1f | peak resident %.1f MB, "
      "sha256sum's %.1f MB | | |\n",
      tally_s, sum_s, sum_s > 0 ? tally_s / sum_s : 0.0, static_cast<double>(tally_kb) / 1024,
      static_cast<double>(sum_kb) / 1024);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 300, 600};
  // Each voter holds a terminal or a socket and a pipe or two here.
  rlimit files{65536, 65536};
  setrlimit(RLIMIT_NOFILE, &files);
  for (int n : counts) poll_day(n);
  return 0;
}
