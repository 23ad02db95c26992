// The ballot served by OpenSSH's server as docs/hosting.md sets it up:
// concurrent sessions, each a real ssh client in its own terminal, cast
// complete ballots into the spool; the receipts say who cast which.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "tests/e2e/ballot_e2e.h"
#include "tests/support/run_program.h"
#include "tests/support/spool_box.h"
#include "tests/support/ssh_server.h"

namespace {

// Logging in and the remote start take longer than a local run.
constexpr int SSH_WAIT_MS = 30000;

TEST(SshHosting, ConcurrentSessionsEachCastTheirOwnBallot) {
  SshServer server;
  // Only a machine without OpenSSH skips this; one that won't start fails.
  if (!ssh_server_installed()) GTEST_SKIP() << "OpenSSH's server or client is not installed";
  ASSERT_TRUE(ssh_server_start(&server, BALLOT_EXE)) << server.error;
  struct Voter {
    std::string handle, tag, key_name;
  };
  // Two voters called joe at once, and one key used twice.
  const std::vector<Voter> voters = {
      {"joe", "J1", "k1"}, {"joe", "J2", "k2"},       {"ann", "A", "k3"},
      {"kim", "K", "k1"},  {"Zo\xc3\xa9", "Z", "k2"},
  };
  std::map<std::string, std::string> key_path, fingerprint;
  for (const char* k : {"k1", "k2", "k3"})
    key_path[k] = ssh_server_add_key(&server, k, &fingerprint[k]);

  std::vector<std::unique_ptr<PtyRun>> runs;
  for (const Voter& v : voters) {
    runs.push_back(std::make_unique<PtyRun>());
    PtyOptions opt;
    opt.path = "/usr/bin/ssh";
    opt.args = ssh_client_args(server, key_path[v.key_name]);
    opt.pipe_stderr = true;
    ASSERT_TRUE(pty_start(runs.back().get(), opt)) << runs.back()->error;
  }
  // Every session at its title page before any ballot is cast: all of
  // them run at once.
  for (auto& run : runs)
    ASSERT_TRUE(pty_wait_until(
        run.get(), [](const VtScreen& s) { return shows(s, page_cells("OPEN")); }, SSH_WAIT_MS))
        << run->err_text << pty_dump(run.get());
  for (std::size_t i = 0; i < voters.size(); ++i)
    pty_send(runs[i].get(), whole_ballot_keys(voters[i].handle, voters[i].tag));
  for (std::size_t i = 0; i < voters.size(); ++i) {
    const PtyExit e = pty_wait_exit(runs[i].get(), SSH_WAIT_MS);
    EXPECT_TRUE(e.exited) << voters[i].tag;
    EXPECT_EQ(e.code, 0) << voters[i].tag << ": " << runs[i]->err_text;
    EXPECT_TRUE(vt_find_text(&runs[i]->screen, "Your ballot was received, under the name"))
        << pty_dump(runs[i].get());
  }

  const SpoolBox box(server.spool);
  ASSERT_EQ(box.ballots.size(), voters.size());
  EXPECT_EQ(box.receipts.size(), voters.size());
  EXPECT_TRUE(box.others.empty()) << *box.others.begin();
  // Which ballot is whose, by its bytes.
  std::map<std::string, std::string> name_of_tag;
  for (const auto& [name, bytes] : box.ballots)
    for (const Voter& v : voters)
      if (bytes == whole_ballot_file(v.tag)) name_of_tag[v.tag] = name;
  for (std::size_t i = 0; i < voters.size(); ++i) {
    const Voter& v = voters[i];
    SCOPED_TRACE(v.tag);
    ASSERT_EQ(name_of_tag.count(v.tag), 1u) << "ballot missing or changed";
    const std::string& name = name_of_tag[v.tag];
    EXPECT_TRUE(box.complete(name));
    const std::string& receipt = box.receipt_of(name);
    EXPECT_EQ(receipt_value(receipt, "handle"), v.handle);
    EXPECT_EQ(receipt_value(receipt, "ssh_user"), server.user);
    EXPECT_EQ(receipt_value(receipt, "ssh_key"), fingerprint[v.key_name]);
    EXPECT_EQ(receipt_value(receipt, "remote"), "127.0.0.1");
    // The voter was shown this ballot's name and code.
    EXPECT_TRUE(vt_find_text(&runs[i]->screen, name.c_str())) << name << pty_dump(runs[i].get());
    const std::string code = "receipt code " + receipt_value(receipt, "sha256").substr(0, 8);
    EXPECT_TRUE(vt_find_text(&runs[i]->screen, code.c_str())) << code;
  }
  for (auto& run : runs) pty_stop(run.get());
}

// Vote keys over SSH: the settings name the key file; a wrong key three
// times ends the session with its status, a key on the list casts a
// ballot whose receipt holds the key's hash beside the SSH key, and the
// tally counts it only with that key in its file.
TEST(SshHosting, AVoteKeyIsAskedBeforeTheHandleAndRecorded) {
  SshServer server;
  if (!ssh_server_installed()) GTEST_SKIP() << "OpenSSH's server or client is not installed";
  ASSERT_TRUE(ssh_server_start(&server, BALLOT_EXE)) << server.error;
  const ProgramRun made = run_program({BALLOT_KEYS_EXE, "make", "1"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string key = made.out.substr(0, made.out.find('\n'));
  std::ofstream(server.dir + "/keys.txt") << made.out;
  std::ofstream(server.dir + "/upload.conf") << "vote_keys = " << server.dir << "/keys.txt\n";
  std::string fingerprint;
  const std::string key_path = ssh_server_add_key(&server, "k", &fingerprint);

  auto session = [&](const std::string& keys, PtyRun* run) {
    PtyOptions opt;
    opt.path = "/usr/bin/ssh";
    opt.args = ssh_client_args(server, key_path);
    opt.pipe_stderr = true;
    ASSERT_TRUE(pty_start(run, opt)) << run->error;
    ASSERT_TRUE(pty_wait_until(
        run, [](const VtScreen& s) { return shows(s, page_cells("OPEN")); }, SSH_WAIT_MS))
        << run->err_text << pty_dump(run);
    pty_send(run, keys);
  };
  PtyRun refused;
  session("  WRNG-KEY2\rWRNG-KEY3\rWRNG-KEY4\r ", &refused);
  const PtyExit r = pty_wait_exit(&refused, SSH_WAIT_MS);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.code, EXIT_VOTE_KEY_REFUSED) << refused.err_text << pty_dump(&refused);
  EXPECT_TRUE(vt_find_text(&refused.screen, "ask the organiser")) << pty_dump(&refused);

  PtyRun cast;
  // whole_ballot_keys starts with the two title pages' keys.
  session("  " + key + "\r" + whole_ballot_keys("joe", "V").substr(2), &cast);
  const PtyExit c = pty_wait_exit(&cast, SSH_WAIT_MS);
  EXPECT_TRUE(c.exited && c.code == 0) << cast.err_text << pty_dump(&cast);

  const SpoolBox box(server.spool);
  ASSERT_EQ(box.ballots.size(), 1u);
  const std::string& receipt = box.receipt_of(box.ballots.begin()->first);
  EXPECT_EQ(receipt_value(receipt, "vote_key"), sha256_text(key)) << receipt;
  EXPECT_EQ(receipt_value(receipt, "ssh_key"), fingerprint);
  EXPECT_EQ(receipt.find(key), std::string::npos) << receipt;

  const ProgramRun with =
      run_program({TALLY_EXE, "--keys", server.dir + "/keys.txt", server.spool});
  EXPECT_EQ(with.status, 0) << with.err << with.out;
  std::ofstream(server.dir + "/other.txt") << "ZZZZ-ZZZZ\n";
  const ProgramRun without =
      run_program({TALLY_EXE, "--keys", server.dir + "/other.txt", server.spool});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.out.find("its vote key is not in the key file"), std::string::npos)
      << without.out;
  pty_stop(&refused);
  pty_stop(&cast);
}

}  // namespace
