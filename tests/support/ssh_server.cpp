/*
 * Runs a private sshd out of a temporary directory. Starting lays down the host key, settings and,
 * for root, a system user, then writes a config around a free port, forks the server and polls
 * until a connection succeeds. SshServer carries all the state: dir, made_user and pid are set
 * once the thing they stand for exists, so stopping can undo a start that got only part of the
 * way. Adding keys and building client arguments come after a start, as they use its directory,
 * user and port.
 */
#include "tests/support/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* SSHD = "/usr/sbin/sshd";
constexpr const char* SSH = "/usr/bin/ssh";

// A file that can't be opened reads as "", so a missing log just leaves the failure message
// shorter.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The command goes through the shell, so quotes in it count; true means it ran and exited with 0.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// useradd and userdel give up while another process holds the password
// file's lock (another test run making its own user, say).
bool run_retrying(const std::string& command) {
  // Any failure is retried, not just a held lock: 20 tries with 250 ms after each, so a lasting
  // error takes at least 5 s to report.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (run(command)) return true;
    usleep(250 * 1000);
  }
  return false;
}

// A port nothing listens on now: the system's pick for port 0.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  // Closing frees the port for sshd, but also for any other process until sshd binds it; the start
  // loop tries again with another port for that reason.
  close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Stopping leaves error alone, and why was built before the call, so text read from the log
// outlives the directory removed here.
bool fail(SshServer* s, const std::string& why) {
  s->error = why;
  ssh_server_stop(s);
  return false;
}

std::string config(const SshServer& s, const char* ballot_exe, int max_startups) {
  std::string c;
  c += "Port " + std::to_string(s.port) + "\n";
  c += "ListenAddress 127.0.0.1\n";
  c += "HostKey " + s.dir + "/host_key\n";
  c += "PidFile none\n";
  c += "AuthorizedKeysFile " + s.dir + "/authorized_keys\n";
  c += "AuthenticationMethods publickey\n";
  c += "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n";
  // The throwaway directory is not the user's home.
  c += "StrictModes no\n";
  c += "PermitRootLogin prohibit-password\n";
  c += "AllowUsers " + s.user + "\n";
  c += "MaxStartups " + std::to_string(max_startups) + "\n";
  c += "MaxAuthTries 3\nLoginGraceTime 60\nLogLevel ERROR\n";
  c += "ExposeAuthInfo yes\n";
  // A Match block runs to the next Match or the end of the file, so server-wide settings such as
  // Port must stay above this line.
  c += "Match User " + s.user + "\n";
  c += "  ForceCommand " + std::string(ballot_exe) + " --ballots " + s.spool + "\n";
  c += "  PermitTTY yes\n";
  c += "  AllowTcpForwarding no\n  AllowStreamLocalForwarding no\n  AllowAgentForwarding no\n";
  c += "  X11Forwarding no\n  PermitTunnel no\n  PermitUserRC no\n";
  c += "  SetEnv BALLOT_UPLOAD=" + s.dir + "/upload.conf ESCDELAY=50\n";
  return c;
}

}  // namespace

SshServer::~SshServer() { ssh_server_stop(this); }

bool ssh_server_installed() { return access(SSHD, X_OK) == 0 && access(SSH, X_OK) == 0; }

bool ssh_server_start(SshServer* s, const char* ballot_exe, int max_startups) {
  if (!ssh_server_installed()) return fail(s, "OpenSSH's server or client is not installed");
  char tmpl[] = "/tmp/ballot-sshd-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return fail(s, "no temporary directory");
  s->dir = tmpl;
  // mkdtemp makes the directory 0700; a session running as the made user has to get through it to
  // the spool and upload.conf.
  chmod(s->dir.c_str(), 0755);
  s->spool = s->dir + "/spool";
  mkdir(s->spool.c_str(), 0755);
  std::ofstream(s->dir + "/upload.conf") << "# the spool is on the command line\n";
  // Starts empty, so nobody can log in until ssh_server_add_key appends a key.
  std::ofstream(s->dir + "/authorized_keys");
  if (!run("ssh-keygen -q -t ed25519 -N '' -f " + s->dir + "/host_key"))
    return fail(s, "ssh-keygen failed");

  if (geteuid() == 0) {
    // The process id keeps test processes running side by side apart: process 4321 makes bt4321.
    s->user = "bt" + std::to_string(getpid());
    // "*": no password to log in with, yet not a locked account, which
    // sshd would refuse for keys too.
    if (!run_retrying("useradd --no-create-home --password '*' --home-dir " + s->dir +
                      " --shell /bin/sh " + s->user))
      return fail(s, "useradd failed");
    // Set only after useradd succeeds, so stopping never deletes a user that was not made here.
    s->made_user = true;
    if (!run("chown " + s->user + " " + s->spool)) return fail(s, "chown failed");
    // sshd's unprivileged child needs its empty directory.
    mkdir("/run/sshd", 0755);
  } else {
    const passwd* pw = getpwuid(geteuid());
    s->user = pw != nullptr ? pw->pw_name : "";
  }

  for (int attempt = 0; attempt < 5; ++attempt) {
    s->port = free_port();
    // The port is part of the config, so each attempt rewrites it. The temporary stream closes at
    // the end of this statement, which puts the text on disk before the fork.
    std::ofstream(s->dir + "/sshd_config") << config(*s, ballot_exe, max_startups);
    const pid_t pid = fork();
    if (pid < 0) return fail(s, "fork failed");
    if (pid == 0) {
      const std::string conf = s->dir + "/sshd_config";
      // Its log (the readiness probes' closed connections too) to a file.
      const int log = open((s->dir + "/sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) dup2(log, STDERR_FILENO);
      // -D keeps sshd in the foreground, so the forked pid is the server's own and can be
      // signalled and waited for; -e sends its log to standard error, by now the file. sshd
      // insists on being started by an absolute path.
      execl(SSHD, SSHD, "-D", "-e", "-f", conf.c_str(), static_cast<char*>(nullptr));
      // _exit skips the exit handlers and stdio buffers copied from the test process.
      _exit(127);
    }
    s->pid = pid;
    // Up to 20 s: on a machine busy with the whole test suite sshd can be
    // slow to load its keys and listen.
    for (int wait = 0; wait < 400; ++wait) {
      if (accepts(s->port)) return true;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken after all
      usleep(50 * 1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    s->pid = 0;
  }
  return fail(s, "sshd did not start: " + read_text(s->dir + "/sshd.log"));
}

std::string ssh_server_add_key(SshServer* s, const std::string& name, std::string* fingerprint) {
  const std::string key = s->dir + "/" + name;
  run("ssh-keygen -q -t ed25519 -N '' -C " + name + " -f " + key);
  chmod(key.c_str(), 0600);
  // Appending keeps earlier keys valid, and sshd reads this file at each login, so no restart is
  // needed.
  std::ofstream(s->dir + "/authorized_keys", std::ios::app) << read_text(key + ".pub");
  // "256 SHA256:... name (ED25519)"
  FILE* p = popen(("ssh-keygen -l -E sha256 -f " + key + ".pub").c_str(), "r");
  char line[512] = "";
  if (p != nullptr) {
    if (std::fgets(line, sizeof line, p) == nullptr) line[0] = '\0';
    pclose(p);
  }
  const std::string l = line;
  // Takes the second word: in "256 SHA256:abc name" a is 4 and the next space is at 14, giving the
  // ten characters "SHA256:abc". An empty line makes a wrap to 0 and the fingerprint "".
  const std::size_t a = l.find(' ') + 1;
  *fingerprint = l.substr(a, l.find(' ', a) - a);
  return key;
}

std::vector<std::string> ssh_client_args(const SshServer& s, const std::string& key) {
  // The user's own ssh config, agent keys and known hosts are kept out, so only the given key is
  // offered and a new host key on a reused port raises no alarm. BatchMode makes ssh fail rather
  // than wait at a prompt.
  return {"-tt",
          "-F",
          "/dev/null",
          "-p",
          std::to_string(s.port),
          "-i",
          key,
          "-o",
          "IdentitiesOnly=yes",
          "-o",
          "BatchMode=yes",
          "-o",
          "StrictHostKeyChecking=no",
          "-o",
          "UserKnownHostsFile=/dev/null",
          "-o",
          "LogLevel=ERROR",
          s.user + "@127.0.0.1"};
}

// Each part is cleared once dealt with, so a failed start, a test and the destructor may all call
// this in turn. The server goes first, as it uses both the user and the directory.
void ssh_server_stop(SshServer* s) {
  if (s->pid > 0) {
    kill(s->pid, SIGTERM);
    waitpid(s->pid, nullptr, 0);
    s->pid = 0;
  }
  if (s->made_user) {
    // -f: a session still closing must not keep the user on the system.
    run_retrying("userdel -f " + s->user);
    s->made_user = false;
  }
  if (!s->dir.empty()) {
    run("rm -rf '" + s->dir + "'");
    s->dir.clear();
  }
}
