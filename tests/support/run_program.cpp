/*
 * Runs a program by fork and execv and collects its two output streams through separate pipes,
 * read side by side with poll until both reach end of file or the deadline passes. The child is
 * then reaped, and its exit status is kept only when both streams ended in time.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const char* cwd, int timeout_ms) {
  ProgramRun r;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (cwd != nullptr && chdir(cwd) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held these write ends open, the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  const long long deadline = now_ms() + timeout_ms;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0 && pid > 0) {
    const long long left = deadline - now_ms();
    if (left <= 0) break;
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished stream can keep its slot without waking
        // the loop.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  if (pid <= 0) return r;
  // Only the deadline leaves a stream open here, and status then stays -1 however the program
  // ended.
  if (open_fds > 0) kill(pid, SIGKILL);
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (open_fds == 0 && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  return r;
}
