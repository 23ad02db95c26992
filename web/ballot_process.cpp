/*
 * Starts a ballot under a new pseudo-terminal and finds its executable on disk. The child gets a
 * small environment built from scratch, default signals and no descriptors beyond its terminal.
 * The parent keeps the master end, made non-blocking for use in an event loop.
 */
#include "web/ballot_process.h"

#include <fcntl.h>
#include <limits.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/video.h"

namespace {

// The child's signals as a freshly started program expects them.
void reset_signals() {
  // The signal mask and ignored signals survive execve. The bridge ignores SIGPIPE, and without
  // this the ballot would too.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGQUIT}) signal(sig, SIG_DFL);
}

}  // namespace

bool start_ballot_process(const BallotLaunch& l, const std::string& remote, BallotChild* c,
                          std::string* error) {
  // Everything the child needs is built before the fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM=truecolor",
                                  "BALLOT_REMOTE=" + remote, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  if (!l.ballot_settings.empty()) env.push_back("BALLOT_UPLOAD=" + l.ballot_settings);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must not change from here on.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = l.program, flag = "--ballots", dir = l.ballots_dir;
  char* argv[] = {program.data(), flag.data(), dir.data(), nullptr};

  winsize ws{};
  ws.ws_row = SCREEN_ROWS;
  ws.ws_col = SCREEN_COLS;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    *error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    reset_signals();
    // Keeps the ballot from inheriting what the parent has open, such as other voters' terminals.
    close_range(3, ~0U, 0);
    if (chdir(dir.c_str()) == 0) execve(program.c_str(), argv, envp.data());
    static const char msg[] = "the ballot could not be started\r\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    // Unlike exit, _exit does not flush stdio buffers or run exit handlers copied from the parent.
    _exit(127);
  }
  const int fl = fcntl(master, F_GETFL);
  if (fl < 0 || fcntl(master, F_SETFL, fl | O_NONBLOCK) < 0 ||
      fcntl(master, F_SETFD, FD_CLOEXEC) < 0) {
    *error = std::string("pty: ") + std::strerror(errno);
    kill(pid, SIGKILL);
    close(master);
    return false;
  }
  c->pid = pid;
  c->master = master;
  return true;
}

std::string find_ballot_program() {
  char self[PATH_MAX];
  // readlink writes no terminating null, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.rfind('/'));
  // From /b/web/serve this tries /b/web/ballot, then /b/ballot.
  for (int up = 0; up < 2 && !dir.empty(); ++up) {
    const std::string candidate = dir + "/ballot";
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    dir.erase(dir.rfind('/'));
  }
  return "";
}
