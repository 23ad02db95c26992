// ballot-web: the voting page and one ballot per visitor.
//   ballot-web --listen ADDR:PORT --ballots DIR [--settings FILE]
#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "web/bridge.h"
#include "web/connection_caps.h"
#include "web/connection_log.h"

namespace {

// What the bridge can't do without, where the host is at fault (no such
// address, no ballot beside it), as the ballot's own missing terminal.
constexpr int EXIT_HOST_UNFIT = 1;

struct CommandLineValues {
  std::string listen, ballots, settings_file;
};

struct OptionRow {
  OptionSpec option_spec;
  std::string CommandLineValues::*value;  // nullptr: --help or --version
};

constexpr OptionRow OPTION_ROWS[] = {
    {{"listen", 0, "ADDR:PORT", "serve on this numeric address and port"},
     &CommandLineValues::listen},
    {{"ballots", 0, "DIR", "the spool the ballots go into"}, &CommandLineValues::ballots},
    {{"settings", 0, "FILE", "the bridge's limits and origins"}, &CommandLineValues::settings_file},
    {{"help", 0, nullptr, "show this help and exit"}, nullptr},
    {{"version", 0, nullptr, "show the version and exit"}, nullptr},
};
constexpr OptionSpecs OPTION_SPECS(OPTION_ROWS);

void print_help() {
  std::printf(
      "Usage: %s --listen ADDR:PORT --ballots DIR [--settings FILE]\n"
      "Serves the ballot to voters in a web browser, one ballot per visitor.\n\n",
      program_name());
  print_option_help(OPTION_SPECS.specs, OPTION_SPECS.count);
  std::printf(
      "\nEnvironment:\n"
      "  BALLOT_UPLOAD  the ballot's settings, when the bridge's settings name none\n"
      "\nSee ballot-web(1).\n");
}

// Reads the command line, answering --help and --version; a fault ends
// the run with its line and the usage status.
CommandLineValues read_command_line(int argc, char** argv) {
  CommandLineValues v;
  CommandLine line = command_line_start(argc, argv, OPTION_SPECS.specs, OPTION_SPECS.count);
  char fault[COMMAND_LINE_FAULT_MAX];
  for (Argument a; (a = next_argument(&line, fault)).kind != ArgumentKind::END;) {
    if (a.kind == ArgumentKind::FAULT) exit_usage_fault(fault);
    if (a.kind == ArgumentKind::OPERAND) {
      char shown[SHOWN_TEXT_SIZE];
      show_text(a.value, std::strlen(a.value), shown);
      std::snprintf(fault, sizeof fault, "unexpected argument '%s'", shown);
      exit_usage_fault(fault);
    }
    const OptionRow& row = OPTION_ROWS[OPTION_SPECS.row_of(a.option)];
    if (row.value != nullptr) v.*row.value = a.value;
    const bool help = std::strcmp(a.option->name, "help") == 0;
    answer_help_and_version(help, row.value == nullptr && !help, print_help);
  }
  if (v.listen.empty() || v.ballots.empty()) exit_usage_fault("--listen and --ballots are needed");
  return v;
}

// "127.0.0.1:8080", "[::1]:8080" or "0.0.0.0:0" (any free port).
bool parse_listen(const std::string& s, std::string* address, int* port) {
  // The last colon splits off the port, since an IPv6 address has colons of its own: "[::1]:8080"
  // gives "[::1]" and "8080".
  const std::size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string a = s.substr(0, colon);
  // inet_pton takes no brackets, and neither does BridgeOptions.
  if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  const std::string p = s.substr(colon + 1);
  int n = -1;
  const auto r = std::from_chars(p.data(), p.data() + p.size(), n);
  // The parse must use up the whole text, so "80x" and an empty port fail. from_chars accepts a
  // minus sign, hence the test for n < 0.
  if (r.ec != std::errc() || r.ptr != p.data() + p.size() || n < 0 || n > 65535) return false;
  // A numeric address, so the socket is bound where it says.
  unsigned char bytes[sizeof(in6_addr)];
  if (inet_pton(AF_INET, a.c_str(), bytes) != 1 && inet_pton(AF_INET6, a.c_str(), bytes) != 1)
    return false;
  *address = a;
  *port = n;
  return true;
}

// The listening socket, bound and listening now: the sysop hears of a
// typo or a taken port at once.
int open_listener(const std::string& address, int port, int* bound_port, std::string* error) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
  } else {
    inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
  }
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int one = 1;
  const bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                  bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 &&
                  listen(fd, SOMAXCONN) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0;
  if (!ok) {
    *error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  *bound_port = ntohs(ss.ss_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
  return fd;
}

// The connections the descriptor limit allows, and the caps within them.
bool fit_descriptor_limit(BridgeOptions* o, std::string* error) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  o->descriptor_limit = rl.rlim_cur > 1048576 ? 1048576 : static_cast<int>(rl.rlim_cur);
  const int most = connections_for_limit(o->descriptor_limit);
  WebSettings& s = o->settings;
  const std::string limit = "the descriptor limit (" + std::to_string(o->descriptor_limit) +
                            ", LimitNOFILE under systemd)";
  if (s.max_connections == 0) s.max_connections = most;
  if (s.max_connections > most) {
    *error = "max_connections " + std::to_string(s.max_connections) + " is more than " + limit +
             " allows: " + std::to_string(most);
    return false;
  }
  if (s.max_voters > s.max_connections) {
    *error = "max_voters " + std::to_string(s.max_voters) + " is more than " +
             std::to_string(s.max_connections) + " connections, as " + limit + " allows";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  // An ignored SIGCHLD inherited from whoever started the bridge would let
  // the kernel reap the ballots (the start-up check's among them), and the
  // bridge could never tell one ended.
  signal(SIGCHLD, SIG_DFL);
  const std::string name = program_name();
  const auto [listen, ballots, settings_file] = read_command_line(argc, argv);

  BridgeOptions o;
  if (!parse_listen(listen, &o.listen.address, &o.listen.port))
    exit_usage_fault(("--listen wants a numeric ADDR:PORT, not '" + listen + "'").c_str());
  std::string error;
  o.listen_fd = open_listener(o.listen.address, o.listen.port, &o.listen.port, &error);
  if (o.listen_fd < 0) {
    log_bridge(name + ": cannot listen on " + listen + ": " + error);
    return EXIT_HOST_UNFIT;
  }
  char dir[PATH_MAX];
  struct stat st {};
  if (realpath(ballots.c_str(), dir) == nullptr || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    log_bridge(name + ": the ballot directory " + ballots + " is not a directory");
    return EXIT_SPOOL_UNUSABLE;
  }
  o.launch.ballots_dir = dir;
  if (!settings_file.empty() && !read_web_settings(settings_file, &o.settings, &error)) {
    log_bridge(name + ": " + error);
    return EXIT_SETTINGS_ERROR;
  }
  // A file named in the settings wins; otherwise the ballot's own lookup.
  o.launch.ballot_settings = o.settings.ballot_settings;
  if (o.launch.ballot_settings.empty())
    if (const char* env = std::getenv("BALLOT_UPLOAD")) o.launch.ballot_settings = env;
  o.launch.program = find_ballot_program();
  if (o.launch.program.empty()) {
    log_bridge(name + ": no ballot program beside this one");
    return EXIT_HOST_UNFIT;
  }
  if (!fit_descriptor_limit(&o, &error)) {
    log_bridge(name + ": " + error);
    return EXIT_SETTINGS_ERROR;
  }
  // A ballot that would not start is the host's to mend, not each voter's
  // to see.
  if (std::string line; !check_ballot_starts(o.launch, &line)) {
    log_bridge(name + ": a ballot would not start: " + line);
    return EXIT_SETTINGS_ERROR;
  }
  return run_bridge(o);
}
