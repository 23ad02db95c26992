/*
 * Runs a server program as a child process in a throwaway directory and drives terminal sessions
 * against it over WebSockets. serve_start makes the directory, forks, and learns the port from the
 * child's standard error, which arrives through a pipe and piles up in the log. The waiting
 * functions share one loop that alternates a condition with a step that lets time or data advance,
 * so the log and the voter's screen move on only while a test waits or pumps. serve_stop undoes
 * whatever serve_start got done, and the destructor calls it too.
 */
#include "tests/support/serve_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

void write_file(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // child starts.
  std::ofstream(path, std::ios::binary) << text;
}

// Takes at most one buffer of 4096 bytes per call; longer output is picked up by the next step of
// the wait.
void read_log(ServeRun* s, int ms) {
  pollfd p{s->log_fd, POLLIN, 0};
  if (s->log_fd < 0 || poll(&p, 1, ms) <= 0) return;
  char buf[4096];
  const ssize_t n = read(s->log_fd, buf, sizeof buf);
  if (n > 0) s->log.append(buf, static_cast<std::size_t>(n));
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. A step under way is not cut short, so a wait can overrun by one step.
bool until(int timeout_ms, const std::function<bool()>& holds, const std::function<void()>& step) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!holds()) {
    if (Clock::now() > end) return false;
    step();
  }
  return true;
}

}  // namespace

ServeRun::~ServeRun() { serve_stop(this); }

bool serve_start(ServeRun* s, const char* serve_exe, const std::string& settings_text,
                 const std::string& ballot_settings_text) {
  char tmpl[] = "/tmp/ballot-web-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  const std::string root = tmpl;
  // Set before the directory is made, so that serve_stop finds and removes the root after a
  // failure further down.
  s->dir = root + "/ballots";
  if (mkdir(s->dir.c_str(), 0700) != 0) return false;
  write_file(root + "/web.conf", settings_text);
  write_file(root + "/upload.conf", ballot_settings_text);
  int fds[2];
  // Both ends close at exec; only the copy dup2 puts on standard error stays open in the server.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  s->pid = fork();
  if (s->pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    setenv("BALLOT_UPLOAD", (root + "/upload.conf").c_str(), 1);
    execl(serve_exe, serve_exe, "--listen", "127.0.0.1:0", "--ballots", s->dir.c_str(),
          "--settings", (root + "/web.conf").c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers inherited from
    // the test.
    _exit(127);
  }
  close(fds[1]);
  s->log_fd = fds[0];
  const std::string mark = "listening on 127.0.0.1:";
  if (!serve_wait_log(s, mark, 10000)) return false;
  const std::size_t at = s->log.find(mark) + mark.size();
  s->port = std::atoi(s->log.c_str() + at);
  return s->port > 0;
}

// Searches the whole log since the start, so text logged before the call counts at once.
bool serve_wait_log(ServeRun* s, const std::string& text, int timeout_ms) {
  return until(
      timeout_ms, [&] { return s->log.find(text) != std::string::npos; }, [&] { read_log(s, 50); });
}

std::vector<pid_t> serve_children(const ServeRun* s) {
  std::vector<pid_t> pids;
  std::ifstream in("/proc/" + std::to_string(s->pid) + "/task/" + std::to_string(s->pid) +
                   "/children");
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

bool serve_wait_no_children(const ServeRun* s, int timeout_ms) {
  return until(
      timeout_ms, [&] { return serve_children(s).empty(); }, [] { usleep(20000); });
}

int serve_open_files(const ServeRun* s) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(s->pid) + "/fd").c_str())) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

std::vector<std::string> serve_ballot_files(const ServeRun* s) {
  std::vector<std::string> names;
  if (DIR* d = opendir(s->dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string serve_read(const ServeRun* s, const std::string& name) {
  std::ifstream in(s->dir + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void serve_stop(ServeRun* s) {
  if (s->pid > 0) {
    kill(s->pid, SIGTERM);
    int status = 0;
    // Up to 500 waits of 20 ms, about 10 seconds. Once the child is reaped here, the next waitpid
    // returns -1 rather than 0, and no SIGKILL is sent.
    for (int i = 0; i < 500 && waitpid(s->pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(s->pid, &status, WNOHANG) == 0) {
      kill(s->pid, SIGKILL);
      waitpid(s->pid, &status, 0);
    }
    s->pid = -1;
  }
  if (s->log_fd >= 0) close(s->log_fd);
  s->log_fd = -1;
  if (!s->dir.empty()) {
    // From /tmp/ballot-web-abc123/ballots this gives /tmp/ballot-web-abc123, so the two settings
    // files go as well.
    const std::string root = s->dir.substr(0, s->dir.rfind('/'));
    std::error_code ignored;  // a tree left in /tmp fails no test
    std::filesystem::remove_all(root, ignored);
    s->dir.clear();
  }
}

std::string serve_origin(const ServeRun* s) {
  return "http://127.0.0.1:" + std::to_string(s->port);
}

WebVoter::WebVoter() { vt_open(&screen, 25, 80, true); }
WebVoter::~WebVoter() { vt_close(&screen); }

bool voter_connect(WebVoter* v, const ServeRun* s, std::vector<std::string> headers) {
  headers.insert(headers.begin(), "Origin: " + serve_origin(s));
  return ws_connect(&v->ws, s->port, headers);
}

void voter_pump(WebVoter* v, int ms) {
  // The received bytes accumulate, so only those past this mark are new to the terminal.
  const std::size_t before = v->ws.received.size();
  ws_pump(&v->ws, ms);
  if (v->ws.received.size() > before)
    vt_feed(&v->screen, v->ws.received.data() + before, v->ws.received.size() - before);
  std::string replies;
  // Taken even when the socket has closed, which empties the terminal's reply buffer.
  vt_take_replies(&v->screen, &replies);
  if (!replies.empty() && !v->ws.closed) ws_send(&v->ws, replies);
}

void voter_pump_for(WebVoter* v, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) voter_pump(v, 20);
}

bool voter_wait_text(WebVoter* v, const char* text, int timeout_ms) {
  return until(
      timeout_ms, [&] { return vt_find_text(&v->screen, text); }, [&] { voter_pump(v, 50); });
}

bool voter_wait_closed(WebVoter* v, int timeout_ms) {
  return until(
      timeout_ms, [&] { return v->ws.closed; }, [&] { voter_pump(v, 50); });
}

bool voter_wait_cursor(WebVoter* v, int row, int col, int timeout_ms) {
  return until(
      timeout_ms,
      [&] {
        int r = -1, c = -1;
        vt_cursor(&v->screen, &r, &c);
        if (r != row || c != col) return false;
        // And nothing more for a moment: keys still on their way would
        // move it on from an earlier form's same place.
        const std::size_t before = v->ws.received.size();
        // This pause runs inside the condition, so it can stretch the wait past timeout_ms.
        voter_pump_for(v, 300);
        vt_cursor(&v->screen, &r, &c);
        return r == row && c == col && v->ws.received.size() == before;
      },
      [&] { voter_pump(v, 50); });
}
