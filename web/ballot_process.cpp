/*
 * Starts the ballot program for a voter on a pseudo-terminal, or runs it without one to learn
 * whether it gets past its own checks. Both paths fill a BallotExec with prepare_exec before they
 * fork, and the child hands it to exec_ballot, which never returns. For a voter the caller
 * receives the pid and the master end, and has to reap the process; the check waits for its own
 * child.
 */
#include "web/ballot_process.h"

#include <fcntl.h>
#include <limits.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/exit_status.h"
#include "console/terminal.h"
#include "console/video.h"

namespace {

// The child's signals as a freshly started program expects them.
void reset_signals() {
  // A blocked mask and ignored signals both survive execve, and the bridge ignores SIGPIPE.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGQUIT}) signal(sig, SIG_DFL);
}

// What every ballot is started with: the same for a voter and for the
// start-up check, so the check sees what a voter's ballot would.
struct BallotExec {
  std::vector<std::string> env;
  std::vector<char*> envp;
  std::string program, flag = "--ballots", dir;
  char* argv[4];
};

void prepare_exec(const BallotLaunch& l, const std::string& remote, BallotExec* x) {
  x->env = {"TERM=xterm-256color", "COLORTERM=truecolor", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  if (!remote.empty()) x->env.push_back("BALLOT_REMOTE=" + remote);
  if (!l.ballot_settings.empty()) x->env.push_back("BALLOT_UPLOAD=" + l.ballot_settings);
  // Pointers are taken only once env is complete: a later push_back could move the strings and
  // leave envp dangling. For the same reason a filled BallotExec must not be copied.
  for (std::string& e : x->env) x->envp.push_back(e.data());
  x->envp.push_back(nullptr);
  x->program = l.program;
  x->dir = l.ballots_dir;
  x->argv[0] = x->program.data();
  x->argv[1] = x->flag.data();
  x->argv[2] = x->dir.data();
  x->argv[3] = nullptr;
}

// In the child: only async-signal-safe calls.
[[noreturn]] void exec_ballot(BallotExec* x) {
  reset_signals();
  // Keeps the bridge's sockets and other voters' terminals out of this ballot.
  close_range(3, ~0U, 0);
  if (chdir(x->dir.c_str()) == 0) execve(x->program.c_str(), x->argv, x->envp.data());
  // Reached only when chdir or execve failed. The text goes to the voter's terminal, or into the
  // check's pipe.
  static const char msg[] = "the ballot could not be started\r\n";
  (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
  _exit(127);
}

}  // namespace

bool start_ballot_process(const BallotLaunch& l, const std::string& remote, BallotChild* c,
                          std::string* error) {
  // Everything the child needs is built before the fork.
  BallotExec x;
  prepare_exec(l, remote, &x);
  winsize ws{};
  ws.ws_row = SCREEN_ROWS;
  ws.ws_col = SCREEN_COLS;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    *error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) exec_ballot(&x);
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
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  // readlink adds no terminator, so one byte of the buffer was held back for it.
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.rfind('/'));
  // For /a/web/serve this tries /a/web/ballot, then /a/ballot.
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

bool check_ballot_starts(const BallotLaunch& l, std::string* line) {
  BallotExec x;
  prepare_exec(l, "", &x);
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    *line = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    *line = std::string("fork: ") + std::strerror(errno);
    close(err[0]);
    close(err[1]);
    return false;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    // The copy made by dup2 lacks close-on-exec, so the ballot keeps its stderr while the pipe's
    // own descriptors go.
    dup2(err[1], STDERR_FILENO);
    exec_ballot(&x);
  }
  // With this write end still open, the loop below would never see end of file.
  close(err[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    // Enough for the one line wanted; output without end must not hold up the check.
    if (n < 0 || said.size() > 4096) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Past its settings and its spool a ballot stops only for want of a
  // terminal; a full ballot box is a moment's state, not a mistake.
  if (WIFEXITED(status) &&
      (WEXITSTATUS(status) == EXIT_NO_TERMINAL || WEXITSTATUS(status) == EXIT_BALLOT_BOX_BUSY))
    return true;
  // With no newline, find gives npos and the whole text is kept.
  said = said.substr(0, said.find('\n'));
  if (!said.empty() && said.back() == '\r') said.pop_back();
  *line = !said.empty() ? said
          : WIFEXITED(status)
              ? "the ballot ended with status " + std::to_string(WEXITSTATUS(status))
              : std::string("the ballot was killed by ") + strsignal(WTERMSIG(status));
  return false;
}
