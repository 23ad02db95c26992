// Signals: a resize repaints, a stop gives the terminal back until the
// run continues, every other signal that would end the program ends it
// with the terminal restored, and a crash restores it and dies as before.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/device.h"
#include "console/terminal_state.h"

namespace {

// What a signal means to the run; by default, that it ends.
enum Role { ENDS, LEFT_ALONE, IGNORED, RESIZE, STOP, CONTINUE, CRASH };

struct SignalRole {
  int sig;
  Role role;
};

constexpr SignalRole ROLES[] = {
    // Their default does not end the program, or can't be changed.
    {SIGCHLD, LEFT_ALONE},
    {SIGURG, LEFT_ALONE},
    {SIGTTIN, LEFT_ALONE},
    {SIGTTOU, LEFT_ALONE},
    {SIGKILL, LEFT_ALONE},
    {SIGSTOP, LEFT_ALONE},
    // A write to a terminal gone fails and ends the run at the next read;
    // a file-size limit fails the ballot's write, which is reported.
    {SIGPIPE, IGNORED},
    {SIGXFSZ, IGNORED},
    {SIGWINCH, RESIZE},
    {SIGTSTP, STOP},
    {SIGCONT, CONTINUE},
    // Raised by the program's own fault: handled where they strike.
    {SIGSEGV, CRASH},
    {SIGBUS, CRASH},
    {SIGFPE, CRASH},
    {SIGILL, CRASH},
    {SIGABRT, CRASH},
    {SIGTRAP, CRASH},
    {SIGSYS, CRASH},
};

Role role_of(int sig) {
  for (const SignalRole& r : ROLES)
    if (r.sig == sig) return r.role;
  return ENDS;
}

// A crash may be a stack overflow: its handler needs a stack of its own.
alignas(16) char crash_stack[64 * 1024];
bool crash_stack_ours = false;

void on_signal(int sig) {
  const int saved_errno = errno;
  const Role role = role_of(sig);
  if (role == ENDS) term.pending_stop = sig;
  if (role == CONTINUE) term.continues = term.continues + 1;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(term.signal_pipe[1], &b, 1);
  errno = saved_errno;
}

// Async-signal-safe calls only: the program's state can't be trusted.
void on_crash(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (term.held) {
    const int flags = fcntl(term.out_fd, F_GETFL);
    if (flags >= 0) fcntl(term.out_fd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] ssize_t n = write(term.out_fd, term.crash_restore, term.crash_restore_len);
    if (flags >= 0) fcntl(term.out_fd, F_SETFL, flags);
    if (term.is_terminal) tcsetattr(term.in_fd, TCSANOW, &term.saved_modes);
    term.held = false;
  }
  // Whatever handled it before (the default: a core and the signal's
  // status) handles it now. A fault strikes again on return; a signal
  // that was sent is sent again.
  sigaction(sig, &term.previous[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

bool install(int sig, Role role) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  if (role == IGNORED) {
    sa.sa_handler = SIG_IGN;
  } else if (role == CRASH) {
    sa.sa_sigaction = on_crash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  } else {
    // No SA_RESTART: a blocked write or wait returns, so a stop is prompt.
    sa.sa_handler = on_signal;
  }
  return sigaction(sig, &sa, nullptr) == 0;
}

// Stopped from outside (kill -TSTP, a job-control stop): the terminal is
// the shell's while stopped, and taken again, repainted, on continuing.
void stop_here() {
  terminal_give_back(false);
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // here until continued; at once where no shell can continue us
  install(SIGTSTP, STOP);
  // Taken again here, for the SIGCONT that woke us and any before it.
  term.continues_handled = term.continues;
  terminal_take(false);
  terminal_repaint();
}

// Continued without our own stop (SIGSTOP can't be caught): the shell may
// have set the terminal its own way meanwhile.
void continue_here() {
  term.continues_handled = term.continues;
  terminal_take(false);
  terminal_repaint();
}

}  // namespace

bool signals_catch() {
  if (pipe2(term.signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  stack_t alt;
  if (sigaltstack(nullptr, &alt) == 0 && (alt.ss_flags & SS_DISABLE)) {
    alt.ss_sp = crash_stack;
    alt.ss_size = sizeof crash_stack;
    alt.ss_flags = 0;
    crash_stack_ours = sigaltstack(&alt, nullptr) == 0;
  }
  for (int sig = 1; sig < NSIG; ++sig) {
    const Role role = role_of(sig);
    term.caught[sig] = false;
    if (role == LEFT_ALONE || sigaction(sig, nullptr, &term.previous[sig]) != 0) continue;
    // A signal ignored by whoever started us stays ignored.
    if (term.previous[sig].sa_handler == SIG_IGN && !(term.previous[sig].sa_flags & SA_SIGINFO))
      continue;
    term.caught[sig] = install(sig, role);
  }
  return true;
}

void signals_release() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (term.caught[sig]) sigaction(sig, &term.previous[sig], nullptr);
  if (crash_stack_ours) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
    crash_stack_ours = false;
  }
  for (int& fd : term.signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void signals_take_pending() {
  unsigned char sigs[64];
  const ssize_t n = read(term.signal_pipe[0], sigs, sizeof sigs);
  bool resized = false, stopped = false, continued = false;
  for (ssize_t i = 0; i < n; ++i) {
    switch (role_of(sigs[i])) {
      case RESIZE:
        resized = true;
        break;
      case STOP:
        stopped = true;
        break;
      case CONTINUE:
        continued = true;
        break;
      default:
        terminal_end_by_signal(sigs[i]);
    }
  }
  if (stopped) stop_here();
  if (continued && term.continues != term.continues_handled) continue_here();
  if (resized) input_note_resize();
}

void terminal_end_by_signal(int sig) {
  // A terminal that has stopped reading (a stalled connection) must not
  // hold the way out: the last writes don't block. The flags are shared
  // with whoever started us, so they are put back.
  const int flags = fcntl(term.out_fd, F_GETFL);
  if (flags >= 0) fcntl(term.out_fd, F_SETFL, flags | O_NONBLOCK);
  terminal_give_back(false);
  if (flags >= 0) fcntl(term.out_fd, F_SETFL, flags);
  std::signal(sig, SIG_DFL);
  raise(sig);
  std::_Exit(128 + sig);
}
