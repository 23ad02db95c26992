// web/serve: the voting page and one ballot per visitor.
//   serve --listen ADDR:PORT --ballots DIR [--settings FILE]
#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "web/bridge.h"
#include "web/connection_log.h"

namespace {

// Status 2 marks a bad command line; the start-up failures in main return 1.
int usage(const std::string& why) {
  std::fprintf(stderr,
               "serve: %s\nusage: serve --listen ADDR:PORT --ballots DIR [--settings FILE]\n",
               why.c_str());
  return 2;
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

// Whether a socket can be bound there now: libwebsockets waits for an
// address that isn't up yet, and the sysop should hear of a typo at once.
bool can_listen(const std::string& address, int port, std::string* error) {
  // Big enough for either family, and zeroed so that fields not set below, such as the IPv6 scope,
  // are 0.
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
  } else {
    // parse_listen has already accepted the address, so what isn't IPv4 here must be IPv6.
    inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
  }
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // Without SO_REUSEADDR, a restart could be refused while old connections on the port linger in
  // TIME_WAIT. The chain stops at the first call that fails, leaving errno as that call set it.
  const bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                  bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
  // errno is read before close, which could overwrite it.
  if (!ok) *error = std::strerror(errno);
  // The probe must let go of the port, or the bridge could not bind it afterwards. With port 0 the
  // probe gets some free port, so it tests the address alone.
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen, ballots, settings_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so this comes before the name is looked at: a last argument
    // standing alone is reported as lacking a value even if its name is unknown.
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
  if (!parse_listen(listen, &o.listen_address, &o.port))
    return usage("--listen wants a numeric ADDR:PORT, not " + listen);
  if (std::string error; !can_listen(o.listen_address, o.port, &error)) {
    log_bridge("serve: cannot listen on " + listen + ": " + error);
    return 1;
  }
  char dir[PATH_MAX];
  struct stat st {};
  // realpath makes the path absolute and resolves links, so it still holds if the working
  // directory changes. It fails when the directory doesn't exist, and stat then rules out plain
  // files.
  if (realpath(ballots.c_str(), dir) == nullptr || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    log_bridge("serve: the ballot directory " + ballots + " is not a directory");
    return 1;
  }
  o.launch.ballots_dir = dir;
  std::string error;
  // Without --settings the defaults in WebSettings stand.
  if (!settings_file.empty() && !read_web_settings(settings_file, &o.settings, &error)) {
    log_bridge("serve: " + error);
    return 1;
  }
  // A file named in the settings wins; otherwise the ballot's own lookup.
  o.launch.ballot_settings = o.settings.ballot_settings;
  if (o.launch.ballot_settings.empty())
    if (const char* env = std::getenv("BALLOT_UPLOAD")) o.launch.ballot_settings = env;
  // Looked up before the bridge starts, so a missing program stops the service here and not at the
  // first visitor.
  o.launch.program = find_ballot_program();
  if (o.launch.program.empty()) {
    log_bridge("serve: no ballot program beside this one");
    return 1;
  }
  return run_bridge(o);
}
