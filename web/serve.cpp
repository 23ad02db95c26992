// web/serve: the voting page and one ballot per visitor.
//   serve --listen ADDR:PORT --ballots DIR [--settings FILE]
#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "web/bridge.h"
#include "web/connection_caps.h"
#include "web/connection_log.h"

namespace {

int usage(const std::string& why) {
  std::fprintf(stderr,
               "serve: %s\nusage: serve --listen ADDR:PORT --ballots DIR [--settings FILE]\n",
               why.c_str());
  return 2;
}

// "127.0.0.1:8080", "[::1]:8080" or "0.0.0.0:0" (any free port).
bool parse_listen(const std::string& s, std::string* address, int* port) {
  const std::size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string a = s.substr(0, colon);
  if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  const std::string p = s.substr(colon + 1);
  int n = -1;
  const auto r = std::from_chars(p.data(), p.data() + p.size(), n);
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
  std::string listen, ballots, settings_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage(a + " needs a value");
    if (a == "--listen")
      listen = argv[++i];
    else if (a == "--ballots")
      ballots = argv[++i];
    else if (a == "--settings")
      settings_file = argv[++i];
    else
      return usage("unknown option " + a);
  }
  if (listen.empty() || ballots.empty()) return usage("--listen and --ballots are needed");

  BridgeOptions o;
  if (!parse_listen(listen, &o.listen.address, &o.listen.port))
    return usage("--listen wants a numeric ADDR:PORT, not " + listen);
  char dir[PATH_MAX];
  struct stat st {};
  if (realpath(ballots.c_str(), dir) == nullptr || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    log_bridge("serve: the ballot directory " + ballots + " is not a directory");
    return 1;
  }
  o.launch.ballots_dir = dir;
  std::string error;
  if (!settings_file.empty() && !read_web_settings(settings_file, &o.settings, &error)) {
    log_bridge("serve: " + error);
    return 1;
  }
  // A file named in the settings wins; otherwise the ballot's own lookup.
  o.launch.ballot_settings = o.settings.ballot_settings;
  if (o.launch.ballot_settings.empty())
    if (const char* env = std::getenv("BALLOT_UPLOAD")) o.launch.ballot_settings = env;
  o.launch.program = find_ballot_program();
  if (o.launch.program.empty()) {
    log_bridge("serve: no ballot program beside this one");
    return 1;
  }
  if (!fit_descriptor_limit(&o, &error)) {
    log_bridge("serve: " + error);
    return 1;
  }
  // A ballot that would not start is the host's to mend, not each voter's
  // to see.
  if (std::string line; !check_ballot_starts(o.launch, &line)) {
    log_bridge("serve: a ballot would not start: " + line);
    return 1;
  }
  o.listen_fd = open_listener(o.listen.address, o.listen.port, &o.listen.port, &error);
  if (o.listen_fd < 0) {
    log_bridge("serve: cannot listen on " + listen + ": " + error);
    return 1;
  }
  return run_bridge(o);
}
