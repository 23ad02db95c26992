// The terminal's start-up made to fail, to see that it undoes what it did
// before the failing step. Linked with --wrap=tcsetattr: with
// FAIL_RAW_MODE set, setting raw mode fails. At exit it compares every
// signal's action, the signal stack and the open descriptors with how they were before the
// start-up, and prints "start-up undone" or what was left behind.
#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/terminal.h"

extern "C" {
int __real_tcsetattr(int fd, int action, const struct termios* t);

int __wrap_tcsetattr(int fd, int action, const struct termios* t) {
  if (std::getenv("FAIL_RAW_MODE") != nullptr) {
    errno = EIO;
    return -1;
  }
  return __real_tcsetattr(fd, action, t);
}
}

namespace {

struct sigaction before[NSIG];
stack_t stack_before;
int descriptors_before = 0;

int descriptors_open() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  int n = 0;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

void check_undone() {
  char left[512] = "";
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) continue;
    if (now.sa_handler != before[sig].sa_handler) {
      const std::size_t len = std::strlen(left);
      std::snprintf(left + len, sizeof left - len, " signal %d", sig);
    }
  }
  stack_t stack_now;
  if (sigaltstack(nullptr, &stack_now) == 0 && stack_now.ss_flags != stack_before.ss_flags) {
    const std::size_t len = std::strlen(left);
    std::snprintf(left + len, sizeof left - len, " a signal stack");
  }
  const int open_now = descriptors_open();
  if (open_now != descriptors_before) {
    const std::size_t len = std::strlen(left);
    std::snprintf(left + len, sizeof left - len, " %d descriptors more",
                  open_now - descriptors_before);
  }
  std::printf(*left ? "left behind:%s\n" : "start-up undone\n", left);
  std::fflush(stdout);
}

}  // namespace

int main() {
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &before[sig]);
  sigaltstack(nullptr, &stack_before);
  descriptors_before = descriptors_open();
  std::atexit(check_undone);
  terminal_start();
  std::printf("started\n");
  return 0;
}
