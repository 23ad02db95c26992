// OpenSSH's own server, started for a test on a free loopback port, set up
// as docs/hosting.md tells a sysop: one user whose every session is forced
// into the ballot with a spool, a terminal allowed, nothing forwarded, the
// authentication exposed to the ballot for its receipt.
//
// Everything is throwaway: the host key, the users' keys, and, when the
// tests run as root, the user itself (made with useradd and removed at
// stop). Otherwise the server runs as the tests' own user and lets that
// user in.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct SshServer {
  std::string dir;    // holds the keys, the config and the settings
  std::string user;   // the one user let in
  std::string spool;  // where the sessions' ballots go
  int port = 0;
  pid_t pid = 0;
  bool made_user = false;
  std::string error;  // why start failed

  SshServer() = default;
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;
  ~SshServer();
};

// Starts sshd with the ballot at ballot_exe as its forced command.
// max_startups is sshd's limit on connections still authenticating. False,
// with the reason in s->error, when it can't (no sshd installed, say).
bool ssh_server_start(SshServer* s, const char* ballot_exe, int max_startups = 100);

// Makes a key the user may log in with; returns its private key's path and
// puts its SHA256 fingerprint into *fingerprint.
std::string ssh_server_add_key(SshServer* s, const std::string& name, std::string* fingerprint);

// The ssh client's arguments for a session forced into a terminal (-tt)
// with that key.
std::vector<std::string> ssh_client_args(const SshServer& s, const std::string& key);

// Stops the server, removes the user if it was made, and the directory.
void ssh_server_stop(SshServer* s);
