/*
 * Starts a door program in a child process, plays its caller over a pseudo-terminal, pipes or a
 * socket, and keeps what it sends for tests to examine. Everything hangs on one DoorCall, which
 * owns the child, the descriptors and the emulated screen. door_start_call fills it; the sending
 * and waiting functions then go through pump_once, which polls briefly and empties the descriptors
 * into the text buffers and the screen. Nothing is read between calls, so the screen is only as
 * fresh as the last pump. door_stop returns the object to a state from which another call can
 * start.
 */
#include "tests/support/door_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// The longest single poll in the waiting loops. It bounds how late they notice what poll isn't
// watching for, such as the child's exit or room to write again.
constexpr int SLICE_MS = 10;
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254;

// Monotonic time, so setting the system clock during a test neither stretches nor cuts a deadline.
long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Never negative: poll takes a negative timeout as "wait forever".
int ms_left(long long deadline) {
  const long long left = deadline - now_ms();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The -1 left behind makes a second close harmless and tells the other functions that the
// descriptor is gone.
void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Non-blocking because the drain loops read until EAGAIN. Close-on-exec because a door started
// later would otherwise hold a copy open, and this door would not see its caller hang up.
void nonblocking_cloexec(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The environment a board gives its doors: the test's own, less what would
// change how the ballot finds its settings, and a board's TERM.
std::vector<std::string> door_environment(const std::vector<std::string>& extra) {
  // The test's own entries first: the first of a name is the one read.
  std::vector<std::string> env(extra);
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    // BALLOT_ drops every name that begins so, while "TERM=" with its equals sign drops just that
    // one name: TERMINFO still passes through.
    if (s.rfind("BALLOT_", 0) == 0 || s.rfind("TERM=", 0) == 0 || s.rfind("COLORTERM=", 0) == 0 ||
        s.rfind("ESCDELAY=", 0) == 0)
      continue;
    env.push_back(s);
  }
  // The board's TERM, which must decide nothing.
  env.push_back("TERM=xterm-256color");
  env.push_back("COLORTERM=truecolor");
  return env;
}

// The result points into v's strings, so v must outlive it and stay unchanged. execve needs the
// closing null.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A connected pair of TCP sockets on a free loopback port.
bool tcp_pair(int* ours, int* theirs, std::string* error) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one, for connect
  // to use.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  *ours = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  // The listener's backlog completes the connection before accept4 is called, so one thread can do
  // both ends.
  ok = ok && *ours >= 0 && connect(*ours, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  *theirs = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ok = ok && *theirs >= 0;
  // The message is built before the close below, which could overwrite errno.
  if (!ok) *error = std::string("loopback socket: ") + std::strerror(errno);
  if (listener >= 0) close(listener);
  return ok;
}

// The caller's side of telnet: commands noted, IAC IAC as 0xFF, CR NUL as CR.
void take_telnet(DoorCall* c, const char* p, std::size_t n, std::string* shown) {
  // The phase is kept in the DoorCall, so a command split between two reads is still parsed. Phase
  // 0 is plain data, 1 follows an IAC, 2 awaits the option byte, 3 is inside a subnegotiation and
  // 4 follows an IAC there. For example 255 253 1 goes through phases 1 and 2 back to 0, adds all
  // three bytes to negotiation and shows nothing.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(p[i]);
    switch (c->telnet_phase) {
      case 0:
        if (b == IAC) {
          c->telnet_phase = 1;
        } else if (!(c->after_cr && b == 0)) {
          shown->push_back(static_cast<char>(b));
        }
        c->after_cr = b == '\r';
        break;
      case 1:
        if (b == IAC) {
          shown->push_back(static_cast<char>(b));
          c->telnet_phase = 0;
        } else {
          c->negotiation += static_cast<char>(IAC);
          c->negotiation += static_cast<char>(b);
          c->telnet_phase = (b >= WILL && b <= DONT) ? 2 : b == SB ? 3 : 0;
        }
        c->after_cr = false;
        break;
      case 2:
        c->negotiation += static_cast<char>(b);
        c->telnet_phase = 0;
        break;
      case 3:
        // The subnegotiation's content is dropped; negotiation holds just its opening IAC SB.
        if (b == IAC) c->telnet_phase = 4;
        break;
      default:
        // Only SE ends the subnegotiation. Any other byte after the IAC, a doubled IAC included,
        // belongs to the content.
        c->telnet_phase = b == SE ? 0 : 3;
        break;
    }
  }
}

void drain(int* fd, std::string* into) {
  char buf[4096];
  while (*fd >= 0) {
    const ssize_t n = read(*fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      // End of file or a real error. Left open, the descriptor would make every later poll return
      // at once.
      close_fd(fd);
    }
  }
}

// Reads what the door sent; false once it has closed its side.
bool drain_door(DoorCall* c) {
  char buf[8192];
  while (c->from_door >= 0 && !c->door_closed) {
    const ssize_t n = read(c->from_door, buf, sizeof buf);
    if (n > 0) {
      c->raw.append(buf, static_cast<std::size_t>(n));
      std::string shown;
      if (c->via == VIA_SOCKET) {
        take_telnet(c, buf, static_cast<std::size_t>(n), &shown);
      } else {
        shown.assign(buf, static_cast<std::size_t>(n));
      }
      c->stream += shown;
      vt_feed(&c->screen, shown.data(), shown.size());
      // A caller's terminal answers at once what the door asks of it
      // (replies are plain ASCII: nothing for telnet to escape).
      std::string replies;
      vt_take_replies(&c->screen, &replies);
      if (c->answers && !replies.empty() && c->to_door >= 0) [[maybe_unused]]
        ssize_t w = write(c->to_door, replies.data(), replies.size());
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return true;
    } else {
      // The pty's EIO and every other end: the door has let go. The pty's
      // master stays open, so its modes can still be read.
      c->door_closed = true;
      if (c->via == VIA_PTY) return false;
      // On a socket both directions share one descriptor. Forgetting it here makes door_send fail
      // cleanly and keeps the number, which the system may reuse, from being closed twice.
      if (c->from_door == c->to_door) c->to_door = -1;
      close_fd(&c->from_door);
      return false;
    }
  }
  return false;
}

// The result says whether the door's output is still open, not whether anything arrived.
bool pump_once(DoorCall* c, int ms) {
  pollfd fds[3];
  nfds_t n = 0;
  if (c->from_door >= 0 && !c->door_closed) fds[n++] = {c->from_door, POLLIN, 0};
  if (c->err_fd >= 0) fds[n++] = {c->err_fd, POLLIN, 0};
  if (c->stdout_fd >= 0) fds[n++] = {c->stdout_fd, POLLIN, 0};
  if (n == 0) {
    // With nothing left to watch it still sleeps, so a loop waiting for the child's exit doesn't
    // spin.
    poll(nullptr, 0, ms);
    return false;
  }
  poll(fds, n, ms);
  drain(&c->err_fd, &c->err_text);
  drain(&c->stdout_fd, &c->stdout_text);
  return drain_door(c);
}

// True also when there is no child. The status is collected once and kept, since a second waitpid
// could not get it again.
bool reap(DoorCall* c) {
  if (c->pid <= 0 || c->reaped) return true;
  int status = 0;
  if (waitpid(c->pid, &status, WNOHANG) == c->pid) {
    c->reaped = true;
    c->wait_status = status;
  }
  return c->reaped;
}

}  // namespace

bool door_start_call(DoorCall* c, const DoorCallOptions& opt) {
  door_stop(c);
  c->via = opt.via;
  std::vector<std::string> args{opt.path};
  args.insert(args.end(), opt.args.begin(), opt.args.end());
  std::vector<std::string> env = door_environment(opt.env);
  // Built before the fork, so the child has no memory to allocate before execve.
  std::vector<char*> argv = pointers(args), envp = pointers(env);

  int err[2], in[2] = {-1, -1}, out[2] = {-1, -1}, ours = -1, theirs = -1;
  if (pipe2(err, O_CLOEXEC) != 0) return false;
  if (opt.via == VIA_PIPES && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
    return false;
  if (opt.via == VIA_SOCKET && (pipe2(out, O_CLOEXEC) != 0 || !tcp_pair(&ours, &theirs, &c->error)))
    return false;

  pid_t pid;
  int master = -1;
  if (opt.via == VIA_PTY) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(opt.pty_rows);
    size.ws_col = static_cast<unsigned short>(opt.pty_cols);
    // forkpty gives the child its own session, with the pseudo-terminal as controlling terminal
    // and standard I/O.
    pid = forkpty(&master, nullptr, nullptr, &size);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals and the signal mask survive execve, so the test runner's own settings would
    // otherwise reach the door.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A new session has no controlling terminal, so the door cannot reach the tester's through
    // /dev/tty.
    if (opt.via != VIA_PTY) setsid();
    // Standard I/O first: a pipe may sit where the socket must go.
    dup2(err[1], STDERR_FILENO);
    if (opt.via == VIA_PIPES) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
    } else if (opt.via == VIA_SOCKET) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(theirs, opt.socket_fd);
    }
    if ((opt.cwd == nullptr || chdir(opt.cwd) == 0)) execve(opt.path, argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test. A failed chdir or
    // execve thus shows up as exit code 127 in door_wait_exit, not as a failed start.
    _exit(127);
  }
  // The parent must drop the child's ends: a pipe reports end of file only when its last writer is
  // closed.
  close(err[1]);
  if (in[0] >= 0) close(in[0]);
  if (out[1] >= 0) close(out[1]);
  if (theirs >= 0) close(theirs);
  if (pid < 0) {
    c->error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  c->pid = pid;
  c->err_fd = err[0];
  nonblocking_cloexec(c->err_fd);
  if (opt.via == VIA_PTY) {
    c->to_door = c->from_door = master;
  } else if (opt.via == VIA_PIPES) {
    c->to_door = in[1];
    c->from_door = out[0];
  } else {
    c->to_door = c->from_door = ours;
    c->stdout_fd = out[0];
    nonblocking_cloexec(c->stdout_fd);
  }
  nonblocking_cloexec(c->to_door);
  nonblocking_cloexec(c->from_door);
  c->answers = opt.caller_answers;
  vt_open(&c->screen, opt.caller_rows, opt.caller_cols, false);
  c->screen_open = true;
  return true;
}

bool door_send(DoorCall* c, std::string_view bytes, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (c->to_door < 0) return false;
    const ssize_t n = write(c->to_door, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = now_ms() + timeout_ms;  // a slow reader is not a stuck one
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (ms_left(deadline) == 0) return false;
    // Reading while waiting to write avoids a deadlock: a door blocked on its own full output
    // would never get round to its input.
    pump_once(c, SLICE_MS);
  }
  return true;
}

bool door_wait_until(DoorCall* c, const std::function<bool(const VtScreen&)>& holds,
                     int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Tested before the clock, so a condition that already holds succeeds even with a timeout of
    // 0. It is tested once more when the door closes, because that last pump may have brought the
    // awaited output.
    if (holds(c->screen)) return true;
    if (ms_left(deadline) == 0) return false;
    if (!pump_once(c, ms_left(deadline) < SLICE_MS ? ms_left(deadline) : SLICE_MS))
      return holds(c->screen);
  }
}

bool door_wait_text(DoorCall* c, const char* text, int timeout_ms) {
  return door_wait_until(
      c, [&](const VtScreen& s) { return vt_find_text(&s, text); }, timeout_ms);
}

void door_pump(DoorCall* c, int ms) {
  const long long deadline = now_ms() + ms;
  while (ms_left(deadline) > 0 &&
         pump_once(c, ms_left(deadline) < SLICE_MS ? ms_left(deadline) : SLICE_MS)) {
  }
}

void door_hang_up(DoorCall* c) {
  // Pseudo-terminal and socket use one descriptor for both directions; it must be closed once
  // only.
  if (c->from_door == c->to_door) c->from_door = -1;
  close_fd(&c->to_door);
  close_fd(&c->from_door);
}

PtyExit door_wait_exit(DoorCall* c, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (!reap(c) && ms_left(deadline) > 0) pump_once(c, SLICE_MS);
  PtyExit e{};
  // The loop above keeps reading because a door blocked on a full pipe would never exit. At the
  // timeout only killed_at_timeout is set; exited, signaled and both numbers stay zero.
  if (!reap(c)) {
    kill(c->pid, SIGKILL);
    waitpid(c->pid, &c->wait_status, 0);
    c->reaped = true;
    e.killed_at_timeout = true;
    return e;
  }
  // Output written just before the exit may still be waiting in the kernel, so read on until the
  // door's side reports closed.
  while (pump_once(c, 0)) {
  }
  drain(&c->err_fd, &c->err_text);
  drain(&c->stdout_fd, &c->stdout_text);
  e.exited = WIFEXITED(c->wait_status);
  // 0 also stands for "did not exit normally", so look at exited first.
  e.code = e.exited ? WEXITSTATUS(c->wait_status) : 0;
  e.signaled = WIFSIGNALED(c->wait_status);
  e.signal = e.signaled ? WTERMSIG(c->wait_status) : 0;
  return e;
}

std::string door_dump(const DoorCall* c) {
  std::string out = c->screen_open ? vt_dump(&c->screen) : "(no screen)\n";
  if (!c->err_text.empty()) out += "stderr: " + c->err_text + "\n";
  return out;
}

bool door_tty_modes(const DoorCall* c, struct termios* modes) {
  // The master end reports the modes the door set on its side, even after the door has ended,
  // until the caller hangs up.
  return c->via == VIA_PTY && c->to_door >= 0 && tcgetattr(c->to_door, modes) == 0;
}

void door_stop(DoorCall* c) {
  if (c->pid > 0 && !c->reaped) {
    kill(c->pid, SIGKILL);
    // Waiting after the kill leaves no zombie behind.
    waitpid(c->pid, &c->wait_status, 0);
  }
  c->pid = 0;
  c->reaped = false;
  door_hang_up(c);
  close_fd(&c->err_fd);
  close_fd(&c->stdout_fd);
  if (c->screen_open) vt_close(&c->screen);
  c->screen_open = false;
  c->stream.clear();
  c->raw.clear();
  c->negotiation.clear();
  c->err_text.clear();
  c->stdout_text.clear();
  // A call cut off in the middle of a telnet command must not leave the next one parsing from
  // there.
  c->telnet_phase = 0;
  c->after_cr = false;
  c->door_closed = false;
}

// A test that returns early thus leaves no door running.
DoorCall::~DoorCall() { door_stop(this); }
