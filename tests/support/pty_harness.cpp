#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

// How long pty_start waits to learn whether the program could be run.
static constexpr int EXEC_REPORT_MS = 5000;
// The slice a wait sleeps for between looks at the screen or the child.
static constexpr int SLICE_MS = 10;

static long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

static int ms_left(long long deadline) {
  long long left = deadline - now_ms();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Names a test's own shell may set that would change how the program
// talks to its terminal or where it finds its settings.
static const char* const SCRUBBED_PREFIXES[] = {
    "TERM=",
    "TERMINFO",
    "COLORTERM=",
    "LANG=",
    "LC_",
    "ESCDELAY=",
    "COLUMNS=",
    "LINES=",
    "NO_COLOR=",
    "BALLOT_",
    "SSH_CONNECTION=",
    "SSH_TTY=",
    // The variables that tell terminals apart (console/terminal_profiles.cpp).
    "TERM_PROGRAM=",
    "VTE_VERSION=",
    "XTERM_VERSION=",
    "TMUX=",
    "STY=",
    "NVIM=",
};

static bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

static bool scrubbed(const std::string& entry) {
  for (const char* prefix : SCRUBBED_PREFIXES)
    if (starts_with(entry, prefix)) return true;
  return false;
}

static std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

static void put_variable(std::vector<std::string>* env, const std::string& entry) {
  std::string name = name_of(entry);
  for (std::string& e : *env)
    if (name_of(e) == name) {
      e = entry;
      return;
    }
  env->push_back(entry);
}

static std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (!scrubbed(*e)) env.push_back(*e);
  put_variable(&env, "TERM=xterm-256color");
  for (const std::string& entry : extra) put_variable(&env, entry);
  return env;
}

static std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

static void set_nonblocking_cloexec(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// What the child reports through the exec pipe when it cannot run.
struct StartFailure {
  int step;  // 0 chdir, 1 exec
  int error;
};

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] static void run_child(const PtyOptions& opt, char** argv, char** envp, int err_write,
                                   int report_write) {
  // A disposition of "ignore" or a blocked signal would survive exec and
  // change how the program reacts to the terminal.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; sig++) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (err_write >= 0) dup2(err_write, STDERR_FILENO);
  // Only the three standard descriptors reach the program, whatever the
  // test runner left open: a descriptor limit then means the same in
  // every run. The report pipe is close-on-exec already.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 4096; fd++) fcntl(fd, F_SETFD, FD_CLOEXEC);
  StartFailure failure{0, 0};
  if (opt.cwd && chdir(opt.cwd) != 0) {
    failure.error = errno;
  } else {
    execve(opt.path, argv, envp);
    failure = {1, errno};
  }
  ssize_t ignored = write(report_write, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

static void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

static bool child_running(const PtyRun* run) { return run->pid > 0 && !run->reaped; }

static void reset_run(PtyRun* run) {
  run->pid = 0;
  run->master = -1;
  run->err_fd = -1;
  run->screen_open = false;
  run->bytes_received = 0;
  run->bytes.clear();
  run->err_text.clear();
  run->error.clear();
  run->wait_status = 0;
  run->reaped = false;
  run->killed_at_timeout = false;
}

bool pty_start(PtyRun* run, const PtyOptions& opt) {
  pty_stop(run);  // a run may be started again
  reset_run(run);
  run->keep_bytes = opt.keep_bytes;
  if (!opt.path) {
    run->error = "no program given";
    return false;
  }
  // Everything the child needs is built before the fork.
  std::vector<std::string> arg_strings{opt.path};
  arg_strings.insert(arg_strings.end(), opt.args.begin(), opt.args.end());
  std::vector<std::string> env_strings = child_environment(opt.env);
  std::vector<char*> argv = pointers_to(arg_strings);
  std::vector<char*> envp = pointers_to(env_strings);

  int err_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  if ((opt.pipe_stderr && pipe2(err_pipe, O_CLOEXEC) != 0) || pipe2(report_pipe, O_CLOEXEC) != 0) {
    run->error = std::string("pipe: ") + std::strerror(errno);
    close_fd(&err_pipe[0]);
    close_fd(&err_pipe[1]);
    return false;
  }

  winsize size{};
  size.ws_row = static_cast<unsigned short>(opt.rows);
  size.ws_col = static_cast<unsigned short>(opt.cols);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) run_child(opt, argv.data(), envp.data(), err_pipe[1], report_pipe[1]);

  close_fd(&err_pipe[1]);
  close_fd(&report_pipe[1]);
  if (pid < 0) {
    run->error = std::string("forkpty: ") + std::strerror(errno);
    close_fd(&err_pipe[0]);
    close_fd(&report_pipe[0]);
    return false;
  }
  run->pid = pid;
  run->master = master;
  run->err_fd = err_pipe[0];
  set_nonblocking_cloexec(run->master);
  if (run->err_fd >= 0) set_nonblocking_cloexec(run->err_fd);
  run->answer_name = opt.answer_name;
  run->answer_attributes = opt.answer_attributes;
  run->query_tail.clear();
  vt_open(&run->screen, opt.rows, opt.cols, opt.utf8);
  run->screen_open = true;

  // The report pipe closes on a successful exec, or carries the failure.
  StartFailure failure{};
  pollfd report{report_pipe[0], POLLIN, 0};
  ssize_t got = 0;
  if (poll(&report, 1, EXEC_REPORT_MS) > 0) got = read(report_pipe[0], &failure, sizeof failure);
  close_fd(&report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    run->error = std::string(failure.step == 0 ? "chdir " : "exec ") +
                 (failure.step == 0 ? opt.cwd : opt.path) + ": " + std::strerror(failure.error);
    pty_stop(run);
    return false;
  }
  return true;
}

// The terminal's answers to who it is, where the run gives its own: for
// each question in what the program wrote (one cut between two reads
// included), in place of libvterm's.
static void answer_identity(PtyRun* run, const char* bytes, std::size_t n, std::string* replies) {
  if (run->answer_name.empty() && run->answer_attributes.empty()) return;
  static constexpr char LIBVTERM_ATTRIBUTES[] = "\x1b[>0;100;0c";
  if (!run->answer_attributes.empty())
    for (std::size_t at; (at = replies->find(LIBVTERM_ATTRIBUTES)) != std::string::npos;)
      replies->erase(at, sizeof LIBVTERM_ATTRIBUTES - 1);
  const std::string seen = run->query_tail + std::string(bytes, n);
  for (std::size_t at = 0; (at = seen.find("\x1b[>", at)) != std::string::npos; ++at) {
    if (at + 3 >= seen.size()) break;
    // Only questions that end in this read: the tail's were answered.
    if (at + 3 < run->query_tail.size()) continue;
    if (seen[at + 3] == 'q') *replies += run->answer_name;
    if (seen[at + 3] == 'c') *replies += run->answer_attributes;
  }
  run->query_tail = seen.substr(seen.size() > 3 ? seen.size() - 3 : 0);
}

// Moves what the terminal wants to answer back to the program.
static void write_replies(PtyRun* run, const char* bytes, std::size_t len) {
  std::string replies;
  vt_take_replies(&run->screen, &replies);
  answer_identity(run, bytes, len, &replies);
  std::size_t done = 0;
  long long deadline = now_ms() + 1000;
  while (done < replies.size() && run->master >= 0 && ms_left(deadline) > 0) {
    ssize_t n = write(run->master, replies.data() + done, replies.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{run->master, POLLOUT, 0};
      poll(&out, 1, SLICE_MS);
    } else {
      break;
    }
  }
}

static void drain_stderr(PtyRun* run) {
  char buf[4096];
  while (run->err_fd >= 0) {
    ssize_t n = read(run->err_fd, buf, sizeof buf);
    if (n > 0) {
      run->err_text.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      close_fd(&run->err_fd);  // every writer has gone
    }
  }
}

// Reads what is there now, without waiting. Returns the bytes read, or -1
// when the terminal side reports the program closed it (EIO on Linux).
static long long drain_master(PtyRun* run) {
  char buf[8192];
  long long total = 0;
  while (run->master >= 0) {
    ssize_t n = read(run->master, buf, sizeof buf);
    if (n > 0) {
      total += n;
      run->bytes_received += n;
      if (run->keep_bytes) run->bytes.append(buf, static_cast<std::size_t>(n));
      vt_feed(&run->screen, buf, static_cast<std::size_t>(n));
      write_replies(run, buf, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return total;
    } else {
      return total > 0 ? total : -1;
    }
  }
  return total;
}

// Waits up to ms for output (or stderr) and reads it. Returns the bytes
// read from the master, or -1 when the program has closed the terminal.
static long long pump_once(PtyRun* run, int ms) {
  pollfd fds[2];
  int n = 0;
  if (run->master >= 0) fds[n++] = {run->master, POLLIN, 0};
  if (run->err_fd >= 0) fds[n++] = {run->err_fd, POLLIN, 0};
  if (n == 0) return -1;
  if (poll(fds, static_cast<nfds_t>(n), ms) <= 0) return 0;
  drain_stderr(run);
  return drain_master(run);
}

long long pty_pump(PtyRun* run, int ms) {
  long long deadline = now_ms() + ms;
  long long total = 0;
  do {
    long long got = pump_once(run, ms_left(deadline));
    if (got < 0) break;
    total += got;
  } while (ms_left(deadline) > 0);
  return total;
}

bool pty_send(PtyRun* run, std::string_view bytes, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (run->master < 0) return false;
    ssize_t n = write(run->master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = now_ms() + timeout_ms;  // a slow reader is not a stuck one
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (ms_left(deadline) == 0) return false;
    // The program is not reading: let it write, so it can get back to it.
    pollfd fds{run->master, POLLIN | POLLOUT, 0};
    if (poll(&fds, 1, SLICE_MS) > 0 && (fds.revents & POLLIN)) drain_master(run);
  }
  return true;
}

bool pty_wait_until(PtyRun* run, const std::function<bool(const VtScreen&)>& holds,
                    int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (holds(run->screen)) return true;
    if (ms_left(deadline) == 0) return false;
    if (pump_once(run, ms_left(deadline) < SLICE_MS ? ms_left(deadline) : SLICE_MS) < 0) {
      return holds(run->screen);
    }
  }
}

bool pty_wait_text(PtyRun* run, const char* text, int timeout_ms) {
  return pty_wait_until(
      run, [text](const VtScreen& s) { return vt_find_text(&s, text); }, timeout_ms);
}

bool pty_wait_quiet(PtyRun* run, int quiet_ms, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  long long quiet_since = now_ms();
  for (;;) {
    long long now = now_ms();
    if (now - quiet_since >= quiet_ms) return true;
    if (now >= deadline) return false;
    long long got = pump_once(run, SLICE_MS);
    if (got < 0) return true;  // nothing more can come
    if (got > 0) quiet_since = now_ms();
  }
}

void pty_resize(PtyRun* run, int cols, int rows) {
  // What the program has written so far belongs to the old size.
  drain_master(run);
  vt_resize(&run->screen, rows, cols);
  if (run->master < 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(run->master, TIOCSWINSZ, &size);
}

bool pty_signal(PtyRun* run, int sig) { return child_running(run) && kill(run->pid, sig) == 0; }

void pty_hangup(PtyRun* run) { close_fd(&run->master); }

static bool reap(PtyRun* run) {
  if (!child_running(run)) return true;
  int status = 0;
  pid_t got = waitpid(run->pid, &status, WNOHANG);
  if (got == run->pid) {
    run->reaped = true;
    run->wait_status = status;
  } else if (got < 0 && errno == ECHILD) {
    run->pid = 0;  // reaped elsewhere: how it ended is lost
  }
  return !child_running(run);
}

// How long a killed child may take to be reaped before it is given up.
static constexpr int REAP_AFTER_KILL_MS = 2000;

static void kill_and_reap(PtyRun* run) {
  if (!child_running(run)) return;
  // The child leads its own session and group; take its helpers with it.
  kill(-run->pid, SIGKILL);
  kill(run->pid, SIGKILL);
  long long deadline = now_ms() + REAP_AFTER_KILL_MS;
  while (!reap(run) && ms_left(deadline) > 0) poll(nullptr, 0, 1);
  // Still not reaped means stuck in the kernel: it is left behind, and
  // pty_wait_exit reports neither an exit nor a signal.
}

PtyExit pty_wait_exit(PtyRun* run, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (!reap(run) && ms_left(deadline) > 0) {
    // With the terminal closed there is nothing to wait on but time.
    if (pump_once(run, SLICE_MS) < 0) poll(nullptr, 0, SLICE_MS);
  }
  if (!reap(run)) {
    kill_and_reap(run);
    run->killed_at_timeout = true;
  }
  // Output written just before the end is still in the pty.
  drain_master(run);
  drain_stderr(run);
  PtyExit e{};
  e.killed_at_timeout = run->killed_at_timeout;
  if (!run->reaped) return e;
  e.exited = WIFEXITED(run->wait_status);
  e.code = e.exited ? WEXITSTATUS(run->wait_status) : 0;
  e.signaled = WIFSIGNALED(run->wait_status);
  e.signal = e.signaled ? WTERMSIG(run->wait_status) : 0;
  return e;
}

std::string pty_dump(const PtyRun* run) {
  if (!run->screen_open) return "(no terminal)\n";
  std::string out = vt_dump(&run->screen);
  if (!run->err_text.empty()) out += "stderr: " + run->err_text + "\n";
  return out;
}

void pty_stop(PtyRun* run) {
  kill_and_reap(run);
  run->pid = 0;
  close_fd(&run->master);
  close_fd(&run->err_fd);
  if (run->screen_open) vt_close(&run->screen);
  run->screen_open = false;
}

PtyRun::~PtyRun() { pty_stop(this); }
