// The spool: names, receipts, the checksum, and saves from many processes
// at once, onto a full disk and into a spool that can't be written.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spool/caller_origin.h"
#include "spool/key_fingerprint.h"
#include "spool/receipt.h"
#include "spool/receipt_check.h"
#include "spool/receipt_keys.h"
#include "spool/sha256.h"
#include "spool/spool.h"
#include "spool/spool_name.h"
#include "spool/voter_slots.h"
#include "tests/support/receipt_cases.h"
#include "tests/support/spool_box.h"
#include "tests/support/test_tmpfs.h"

namespace {

namespace fs = std::filesystem;

// Just under 4096, so a ballot takes one page of a tmpfs; the full-disk test counts on that.
constexpr std::size_t BALLOT_SIZE = 4054;

// Replaces a file that is already there. The stream closes at the end of the statement, so other
// processes can read the text at once.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Keeps standard output only and drops the exit status. A command that fails shows as empty or odd
// output, so callers check the form of what they get before comparing with it.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The same length and seed give the same bytes each time, so a test can make a ballot's contents
// again to compare them instead of keeping them.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(Sha256, MatchesSha256sumAtEveryBlockBoundary) {
  char dir[] = "/tmp/spool-sha-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // SHA-256 pads with at least nine bytes, one marker and eight of length, to fill blocks of 64.
  // So 55 bytes still fit in one block and 56 need a second; 119 and 120 are the same edge one
  // block on.
  for (std::size_t n : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4054, 100003}) {
    const std::string data = random_bytes(n, static_cast<unsigned>(n));
    const fs::path file = fs::path(dir) / "data";
    write_file(file, data);
    // sha256sum prints 64 hex digits and then the file's name, so only the digits are kept.
    const std::string want = command_output("sha256sum " + file.string()).substr(0, 64);
    ASSERT_EQ(want.size(), 64u) << "sha256sum gave nothing";
    EXPECT_EQ(sha256_text(data), want) << n << " bytes";
    // Fed in uneven pieces, the same.
    Sha256 h;
    sha256_start(&h);
    // The pieces run 1, 4, 13, 40, 24, 73, 26 and so on, which start and end at odd places within
    // a block. The added 1 keeps a piece from being empty, so the loop moves on, and std::min cuts
    // the last piece to what is left.
    for (std::size_t at = 0, piece = 1; at < n; at += piece, piece = piece * 3 % 97 + 1)
      sha256_add(&h, data.data() + at, std::min(piece, n - at));
    unsigned char digest[SHA256_SIZE];
    sha256_finish(&h, digest);
    char hex[SHA256_HEX_SIZE];
    sha256_hex(digest, hex);
    EXPECT_EQ(std::string(hex), want) << n << " bytes in pieces";
  }
  fs::remove_all(dir);
}

// ssh-keygen itself gives the expected fingerprint, for three key types whose blobs differ in
// length and layout.
TEST(KeyFingerprint, MatchesSshKeygen) {
  char dir[] = "/tmp/spool-key-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const char* type : {"ed25519", "rsa", "ecdsa"}) {
    SCOPED_TRACE(type);
    const std::string key = std::string(dir) + "/" + type;
    // The empty passphrase keeps ssh-keygen from stopping to ask for one.
    ASSERT_EQ(std::system(("ssh-keygen -q -t " + std::string(type) + " -N '' -f " + key).c_str()),
              0);
    // "256 SHA256:xxxx comment (ED25519)"
    const std::string listed = command_output("ssh-keygen -l -E sha256 -f " + key + ".pub");
    // Takes the second field of the line, the text between its first and second space.
    const std::string want = listed.substr(
        listed.find(' ') + 1, listed.find(' ', listed.find(' ') + 1) - listed.find(' ') - 1);
    ASSERT_EQ(want.rfind("SHA256:", 0), 0u) << listed;
    // sshd's record: one line per method that succeeded.
    const std::string pub = whole_file(key + ".pub");
    // The comment is the last field of a .pub file. It is cut off because the record ends with the
    // blob.
    const std::string blob_line = pub.substr(0, pub.rfind(' '));  // "TYPE BLOB", no comment
    // The line before the key's names another method, so the search has to go past lines that hold
    // no key.
    const std::string record = "keyboard-interactive\npublickey " + blob_line + "\n";
    char got[KEY_FINGERPRINT_SIZE];
    ASSERT_TRUE(auth_info_fingerprint(record.data(), record.size(), got));
    EXPECT_EQ(std::string(got), want);
  }
  char got[KEY_FINGERPRINT_SIZE];
  // Records without a usable key: an empty one, another method alone, a type without its blob, a
  // character outside base64, and a lone A, whose six bits don't make up one byte.
  for (const std::string record :
       {"", "password\n", "publickey ssh-ed25519\n", "publickey ssh-ed25519 not*base64\n",
        "publickey ssh-ed25519 A\n"})
    EXPECT_FALSE(auth_info_fingerprint(record.data(), record.size(), got)) << record;
  fs::remove_all(dir);
}

// BALLOT_REMOTE decides the remote address before SSH_CONNECTION does, whose first field is the
// client's. The user's name depends on SSH_CONNECTION alone, so a bridge without it leaves the
// name empty. The key needs a readable record in the file SSH_USER_AUTH names.
TEST(CallerOrigin, TheReceiptTakesTheCallerFromTheEnvironment) {
  char dir[] = "/tmp/spool-origin-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + d + "/k").c_str()), 0);
  const std::string pub = whole_file(d + "/k.pub");
  write_file(d + "/auth", "publickey " + pub.substr(0, pub.rfind(' ')) + "\n");
  // Opening a FIFO that has no writer normally blocks. If the program waited on it, this test
  // would hang instead of failing.
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  char fingerprint[KEY_FINGERPRINT_SIZE];
  const std::string auth = whole_file(d + "/auth");
  // The expected value comes from the function the test above holds against ssh-keygen, so here
  // only its way into the receipt is in question.
  ASSERT_TRUE(auth_info_fingerprint(auth.data(), auth.size(), fingerprint));
  const std::string me = getpwuid(getuid())->pw_name;

  const struct {
    const char* bridge;      // BALLOT_REMOTE
    const char* connection;  // SSH_CONNECTION
    std::string auth;        // SSH_USER_AUTH
    const char* remote;
    bool ssh;
    bool key;
  } cases[] = {
      {nullptr, nullptr, "", "", false, false},  // a local run
      {nullptr, "203.0.113.9 50022 10.0.0.2 22", d + "/auth", "203.0.113.9", true, true},
      {nullptr, "2001:db8::7 50022 2001:db8::1 22", "", "2001:db8::7", true,
       false},  // no ExposeAuthInfo
      {"198.51.100.4", "203.0.113.9 50022 10.0.0.2 22", "", "198.51.100.4", true,
       false},  // a bridge wins
      {"198.51.100.4", nullptr, "", "198.51.100.4", false, false},
      {nullptr, "203.0.113.9 50022 10.0.0.2 22", d + "/fifo", "203.0.113.9", true,
       false},  // never waited on
      {nullptr, "203.0.113.9 50022 10.0.0.2 22", d + "/absent", "203.0.113.9", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bridge ? c.bridge : "-") + " / " +
                 (c.connection ? c.connection : "-") + " / " + c.auth);
    // The receipt is shared by the whole process. Without this, a value from the case before could
    // pass for one set now.
    receipt_clear();
    // A null value removes the variable, so one inherited from the shell, as in a test run over
    // SSH, can't slip into a case that has none.
    const auto set = [](const char* name, const char* value) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("BALLOT_REMOTE", c.bridge);
    set("SSH_CONNECTION", c.connection);
    set("SSH_USER_AUTH", c.auth.empty() ? nullptr : c.auth.c_str());
    record_caller_origin();
    EXPECT_STREQ(receipt_get(receipt_key::REMOTE), c.remote);
    EXPECT_EQ(std::string(receipt_get(receipt_key::SSH_USER)), c.ssh ? me : "");
    EXPECT_STREQ(receipt_get(receipt_key::SSH_KEY), c.key ? fingerprint : "");
  }
  // The environment outlives this test, so later ones would otherwise see the last case's caller.
  for (const char* name : {"BALLOT_REMOTE", "SSH_CONNECTION", "SSH_USER_AUTH"}) unsetenv(name);
  receipt_clear();
  fs::remove_all(dir);
}

// Counter 0 is left out of the name, while counter 2 stands as its own field after the pid. The
// receipt's name differs only in its ending, .txt for .DAT. A file name with an empty stem gives
// two dots in a row.
TEST(SpoolName, TimeHostPidCounterAndTheNameRulesName) {
  const std::time_t t = 1815596103;  // 2027-07-14T20:15:03Z
  const struct {
    const char* host;
    long pid;
    int counter;
    const char* file_name;
    const char* ballot;
    const char* receipt;
  } cases[] = {
      {"host", 4711, 0, "joe.DAT", "20270714T201503Z.host.4711.joe.DAT",
       "20270714T201503Z.host.4711.joe.txt"},
      {"host", 4711, 2, "joe.DAT", "20270714T201503Z.host.4711.2.joe.DAT",
       "20270714T201503Z.host.4711.2.joe.txt"},
      {"n1", 7, 0, ".DAT", "20270714T201503Z.n1.7..DAT", "20270714T201503Z.n1.7..txt"},
  };
  for (const auto& c : cases) {
    char ballot[SPOOL_NAME_SIZE], receipt[SPOOL_NAME_SIZE];
    ASSERT_TRUE(spool_names(t, c.host, c.pid, c.counter, c.file_name, ballot, receipt));
    EXPECT_STREQ(ballot, c.ballot);
    EXPECT_STREQ(receipt, c.receipt);
  }
  char at[UTC_TIME_SIZE];
  utc_time(t, at);
  EXPECT_STREQ(at, "2027-07-14T20:15:03Z");
  char host[HOST_NAME_KEPT + 1];
  spool_host_name(host);
  EXPECT_GT(std::strlen(host), 0u);
  // The span of allowed characters must reach the end of the name. A dot is not among them,
  // because dots separate the fields of a spool name.
  EXPECT_EQ(std::strspn(host, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::strlen(host));
}

TEST(Receipt, ValuesCannotBreakALineAndAreUtf8) {
  receipt_clear();
  // The newline, the escape and the byte FF each come out as a question mark, so the text after
  // the newline stays part of this value and can't pass for a sha256 line.
  EXPECT_TRUE(receipt_set(receipt_key::REMOTE, "10.0.0.1\nsha256 = 0000\x1b[2J\xff"));
  const unsigned char handle[] = {'Z', 0x82, 'e', 0x01, 0};  // code page 437: é and ☺
  EXPECT_TRUE(receipt_set_cp437(receipt_key::HANDLE, handle, sizeof handle));
  EXPECT_TRUE(receipt_set(receipt_key::NODE, "3"));
  EXPECT_TRUE(receipt_set(receipt_key::ALIAS, ""));  // left out
  // An unknown key is the one call here that gives false. An empty value and one that is too long
  // are both accepted: the first is left out, the second cut to RECEIPT_VALUE_MAX.
  EXPECT_FALSE(receipt_set("colour", "red"));
  EXPECT_TRUE(receipt_set(receipt_key::SSH_USER, std::string(300, 'u').c_str()));
  char text[RECEIPT_TEXT_MAX];
  // The string copies the text only after receipt_format has filled it and returned its length.
  const std::string got(text, receipt_format(text));
  // Lines follow the receipt's own order and not that of the calls: remote was set first and comes
  // last.
  EXPECT_EQ(got,
            "handle = Z\xc3\xa9"
            "e\xe2\x98\xba\n"
            "node = 3\n"
            "ssh_user = " +
                std::string(RECEIPT_VALUE_MAX, 'u') +
                "\n"
                "remote = 10.0.0.1?sha256 = 0000?[2J?\n");
  receipt_clear();
}

// The one check of a receipt; the tally's tests run the same table.
TEST(Receipt, CompleteOnlyAsTheSpoolWritesItWithTheBallotsChecksum) {
  const std::string ballot = random_bytes(BALLOT_SIZE, 1);
  for (const ReceiptCase& c : receipt_cases(ballot)) {
    char reason[RECEIPT_REASON_MAX];
    const char* fault =
        receipt_fault(c.receipt.data(), c.receipt.size(),
                      reinterpret_cast<const unsigned char*>(ballot.data()), ballot.size(), reason);
    // A null fault means a complete receipt. EXPECT_STREQ takes two nulls as equal, so good and
    // bad cases share this line.
    EXPECT_STREQ(fault, c.fault) << c.what;
    // The yes-or-no check must agree with the one that names the fault, in each case of the table.
    EXPECT_EQ(
        receipt_complete(c.receipt.data(), c.receipt.size(),
                         reinterpret_cast<const unsigned char*>(ballot.data()), ballot.size()),
        c.fault == nullptr)
        << c.what;
  }
}

// What the spool writes, the check takes as it stands.
TEST(Receipt, AReceiptAsWrittenIsCompleteAndItsTimesRead) {
  receipt_clear();
  const std::string ballot = random_bytes(BALLOT_SIZE, 2);
  receipt_set(receipt_key::HANDLE, "joe");
  receipt_set(receipt_key::FILE_NAME, "joe.DAT");
  receipt_set(receipt_key::VOTE_KEY, sha256_text("K7QX-M2PA").c_str());
  char now[UTC_TIME_SIZE];
  utc_time(1784060103, now);  // 2026-07-14T20:15:03Z
  receipt_set(receipt_key::STARTED, now);
  receipt_set(receipt_key::ENDED, now);
  receipt_set(receipt_key::VERSION, "1.0.0");
  // The checksum ties the receipt to this ballot; the check below works it out again from the
  // ballot's bytes.
  receipt_set(receipt_key::SHA256, sha256_text(ballot).c_str());
  char text[RECEIPT_TEXT_MAX];
  const std::size_t n = receipt_format(text);
  EXPECT_TRUE(receipt_complete(text, n, reinterpret_cast<const unsigned char*>(ballot.data()),
                               ballot.size()));
  std::size_t length = 0;
  // The result points into the text and has no terminator of its own, so its length must be passed
  // along with it.
  const char* ended = receipt_find(text, n, receipt_key::ENDED, &length);
  ASSERT_NE(ended, nullptr);
  long long seconds = 0;
  EXPECT_TRUE(receipt_time(ended, length, &seconds));
  EXPECT_EQ(seconds, 1784060103);
  // The alias was never set, and a missing key gives null rather than an empty value.
  EXPECT_EQ(receipt_find(text, n, receipt_key::ALIAS, &length), nullptr);
  receipt_clear();
}

// Gives each test an empty directory of its own. The open spool and the receipt belong to the
// process and not to the fixture, so both ends of a test clear the receipt and the end closes the
// spool.
class Spool : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/spool-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    receipt_clear();
  }
  void TearDown() override {
    // The order matters: the spool lets go of its files, then the mount goes, and only then the
    // directory, since a mount point can't be removed while something is mounted on it.
    spool_close();
    receipt_clear();
    if (mounted_) umount2(mounted_->c_str(), MNT_DETACH);
    // A failed removal is ignored through the error code; the other form of remove_all would throw
    // from here.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // On failure this returns at once, so the caller can still read errno for its skip message.
  // mounted_ is set only after the mount worked, so TearDown never unmounts what was not mounted.
  bool mount_tmpfs(const fs::path& at, unsigned long flags, const char* data) {
    fs::create_directories(at);
    if (!mount_test_tmpfs(at.c_str(), flags, data)) return false;
    mounted_ = at;
    return true;
  }
  // The default of 0 sets no cap: 24 processes open one spool with it below. A spool that doesn't
  // open returns from this helper only, and the test goes on with a failure noted.
  void open_spool(const fs::path& dir, int max_voters = 0) {
    char error[SPOOL_ERROR_MAX] = "";
    ASSERT_EQ(spool_open(dir.c_str(), max_voters, error), SPOOL_READY) << error;
  }

  fs::path dir_;
  std::optional<fs::path> mounted_;
};

TEST_F(Spool, ABallotLandsWithItsReceiptUnderAFreshName) {
  open_spool(dir_);
  const unsigned char handle[] = "Zo\x82";
  receipt_set_cp437(receipt_key::HANDLE, handle, 9);
  const std::string ballot = random_bytes(BALLOT_SIZE, 7);
  // Taken before the save, which may fall into the next second. That is why the names for this
  // second and for the one after are both accepted below.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(save_text(ballot, "Zo_.DAT"), SaveResult::SAVED);
  const SpoolBox b(dir_);
  ASSERT_EQ(b.ballots.size(), 1u);
  EXPECT_TRUE(b.others.empty());
  const std::string name = b.ballots.begin()->first;
  EXPECT_EQ(spool_saved_name(), name);
  EXPECT_EQ(b.ballots.begin()->second, ballot);
  EXPECT_TRUE(b.complete(name));

  char host[HOST_NAME_KEPT + 1];
  spool_host_name(host);
  char want[SPOOL_NAME_SIZE], want_receipt[SPOOL_NAME_SIZE], later[SPOOL_NAME_SIZE];
  ASSERT_TRUE(spool_names(before, host, getpid(), 0, "Zo_.DAT", want, want_receipt));
  // The receipt's name is not compared, so both calls may write it to the same buffer.
  ASSERT_TRUE(spool_names(before + 1, host, getpid(), 0, "Zo_.DAT", later, want_receipt));
  EXPECT_TRUE(name == want || name == later) << name;

  const std::string receipt = b.receipt_of(name);
  // Byte 82 of code page 437 is é, which the receipt holds as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(receipt_value(receipt, "handle"), "Zo\xc3\xa9");
  EXPECT_EQ(receipt_value(receipt, "file_name"), "Zo_.DAT");
  EXPECT_EQ(receipt_value(receipt, "sha256"), sha256_text(ballot));
  EXPECT_EQ(receipt_value(receipt, "version").empty(), false);
  // A time such as 2027-07-14T20:15:03Z is 20 characters long.
  EXPECT_EQ(receipt_value(receipt, "started").size(), 20u);
  // The code given to the voter is the first eight hex digits of the ballot's checksum.
  EXPECT_EQ(spool_receipt_code(), sha256_text(ballot).substr(0, 8));
}

TEST_F(Spool, ATakenNameGetsTheNextCounterAndIsLeftAlone) {
  open_spool(dir_);
  // Saves in the same second by the same process take counters; what holds
  // a name already is never touched.
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // Each save has its own seed, so the loop below can tell from the contents whether a later
    // save wrote over an earlier one.
    ASSERT_EQ(save_text(random_bytes(BALLOT_SIZE, static_cast<unsigned>(i))), SaveResult::SAVED);
    names.push_back(spool_saved_name());
  }
  const SpoolBox b(dir_);
  EXPECT_EQ(b.ballots.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.ballots.at(names[static_cast<std::size_t>(i)]),
              random_bytes(BALLOT_SIZE, static_cast<unsigned>(i)));
    EXPECT_TRUE(b.complete(names[static_cast<std::size_t>(i)]));
  }
  // A save carries the count of earlier saves in its second after the pid
  // (".1." for the second one); the first of a second carries none. The
  // saves may straddle a second, so that count is taken from the names.
  const std::string pid = "." + std::to_string(getpid()) + ".";
  for (std::size_t i = 1; i < names.size(); ++i) {
    int earlier = 0;
    // The first 16 characters of a name are its time, as in 20270714T201503Z. If the three saves
    // fall in seconds 03, 03 and 04, the counts are 0, 1 and 0, so only the second name carries a
    // counter.
    for (std::size_t j = 0; j < i; ++j) earlier += names[j].substr(0, 16) == names[i].substr(0, 16);
    const std::string tail =
        earlier > 0 ? pid + std::to_string(earlier) + ".joe.DAT" : pid + "joe.DAT";
    EXPECT_NE(names[i].find(tail), std::string::npos) << names[i];
  }
  EXPECT_TRUE(b.others.empty());
}

TEST_F(Spool, ABallotNameHeldByAnotherFileMovesOnAndDropsItsReceipt) {
  open_spool(dir_);
  // Whatever holds the name the ballot would take, for the next few
  // seconds: a foreign file at counter 0, a directory at counter 1.
  char host[HOST_NAME_KEPT + 1];
  spool_host_name(host);
  const std::time_t now = std::time(nullptr);
  std::set<std::string> foreign;
  // Three seconds' worth of names are taken, so the save still meets them if the clock moves on
  // before it runs.
  for (std::time_t t = now; t < now + 3; ++t) {
    char ballot[SPOOL_NAME_SIZE], receipt[SPOOL_NAME_SIZE];
    ASSERT_TRUE(spool_names(t, host, getpid(), 0, "joe.DAT", ballot, receipt));
    write_file(dir_ / ballot, "someone else's");
    foreign.insert(ballot);
    ASSERT_TRUE(spool_names(t, host, getpid(), 1, "joe.DAT", ballot, receipt));
    fs::create_directory(dir_ / ballot);
    foreign.insert(ballot);
  }
  const std::string ballot = random_bytes(BALLOT_SIZE, 3);
  ASSERT_EQ(save_text(ballot), SaveResult::SAVED);
  const SpoolBox b(dir_);
  EXPECT_NE(spool_saved_name(), std::string());
  EXPECT_EQ(foreign.count(spool_saved_name()), 0u);
  // Counters 0 and 1 are held, the one by a file and the other by a directory, so the ballot has
  // to land at 2.
  EXPECT_NE(std::string(spool_saved_name()).find("." + std::to_string(getpid()) + ".2.joe.DAT"),
            std::string::npos);
  EXPECT_TRUE(b.complete(spool_saved_name()));
  EXPECT_EQ(b.receipts.size(), 1u) << "the receipts of the names not taken are gone";
  for (const std::string& f : foreign) {
    // Only the files have contents to compare; the directories are in the same set.
    if (fs::is_regular_file(dir_ / f)) {
      EXPECT_EQ(whole_file(dir_ / f), "someone else's");
    }
  }
}

TEST_F(Spool, ManyProcessesAtOnceWithOneHandleKeepEveryBallot) {
  constexpr int PROCESSES = 24;
  constexpr int SAVES = 4;
  std::vector<pid_t> children;
  int go[2];
  // Nothing is ever written to this pipe. The children block reading it until the parent closes
  // the last write end, which wakes them all with an end of file.
  ASSERT_EQ(pipe(go), 0);
  for (int p = 0; p < PROCESSES; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its own copy of the write end would never see the end of file and would
      // wait forever.
      close(go[1]);
      char byte;
      // All start together, so the saves collide in the same second.
      if (read(go[0], &byte, 1) < 0) _exit(3);
      char error[SPOOL_ERROR_MAX];
      // The exit status tells what went wrong: 1 for a save, 2 for opening the spool, 3 for the
      // pipe.
      if (spool_open(dir_.c_str(), 0, error) != SPOOL_READY) _exit(2);
      for (int s = 0; s < SAVES; ++s)
        if (save_text(random_bytes(BALLOT_SIZE, static_cast<unsigned>(100 * p + s))) !=
            SaveResult::SAVED)
          _exit(1);
      // _exit ends the child here. A plain return would run TearDown in it and delete the
      // directory the others still save to.
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  // The children have closed their copies or are about to, so this close is the starting signal.
  // It has to come before the waits below, or nobody would ever finish.
  close(go[1]);
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const SpoolBox b(dir_);
  // 24 processes with 4 saves each make 96 ballots; one written over another would lower the
  // count.
  EXPECT_EQ(b.ballots.size(), static_cast<std::size_t>(PROCESSES * SAVES));
  EXPECT_EQ(b.receipts.size(), b.ballots.size());
  // The name after the << is read only when the check fails, so an empty set is never
  // dereferenced.
  EXPECT_TRUE(b.others.empty()) << *b.others.begin();
  std::set<std::string> contents;
  for (const auto& [name, bytes] : b.ballots) {
    EXPECT_TRUE(b.complete(name)) << name;
    contents.insert(bytes);
  }
  // The seeds 100 * p + s differ for all pairs, since s stays below 4. Finding each one's bytes
  // shows that no ballot was lost or mixed with another.
  for (int p = 0; p < PROCESSES; ++p)
    for (int s = 0; s < SAVES; ++s)
      EXPECT_EQ(contents.count(random_bytes(BALLOT_SIZE, static_cast<unsigned>(100 * p + s))), 1u)
          << p << "/" << s;
}

TEST_F(Spool, AFullDiskIsReportedAndLeavesTheSpoolAsItWas) {
  // One page: the earlier ballot fills it (nothing fits), or half of
  // it is free (the receipt fits, the ballot does not).
  const struct {
    const char* size;
    std::size_t earlier;
  } cases[] = {{"size=4k", 4096}, {"size=8k", 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const fs::path disk = dir_ / "disk";
    if (!mount_tmpfs(disk, 0, c.size))
      GTEST_SKIP()
          << "cannot mount a small tmpfs to fill (needs CAP_SYS_ADMIN or user namespaces): "
          << std::strerror(errno);
    write_file(disk / "20270101T000000Z.other.1.ann.DAT", std::string(c.earlier, 'E'));
    open_spool(disk);
    // Both sizes must give the same answer, although the save gets further on the larger disk
    // before it fails.
    EXPECT_EQ(save_text(random_bytes(BALLOT_SIZE, 9)), SaveResult::NOT_WRITTEN);
    // A failed save leaves no name behind that could be shown as a saved ballot's.
    EXPECT_STREQ(spool_saved_name(), "");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(disk)) left.insert(e.path().filename());
    // Only the earlier ballot may remain: a temporary file or a receipt without its ballot would
    // show up here.
    EXPECT_EQ(left, std::set<std::string>{"20270101T000000Z.other.1.ann.DAT"});
    EXPECT_EQ(whole_file(disk / "20270101T000000Z.other.1.ann.DAT"), std::string(c.earlier, 'E'));
    spool_close();
    umount2(disk.c_str(), MNT_DETACH);
    // Both sizes mount at the same path, so this one is unmounted inside the loop. The reset keeps
    // TearDown from unmounting it a second time.
    mounted_.reset();
  }
}

TEST_F(Spool, AReadOnlySpoolIsRefusedAtTheStartAndAtTheSave) {
  const fs::path disk = dir_ / "ro";
  if (!mount_tmpfs(disk, 0, "size=64k"))
    GTEST_SKIP() << "cannot mount a tmpfs (needs CAP_SYS_ADMIN or user namespaces): "
                 << std::strerror(errno);
  write_file(disk / "earlier.DAT", "kept");
  open_spool(disk);  // writable at the start...
  // The mount turns read-only under a spool that is already open, so the check made at the start
  // no longer holds and the save has to find out for itself.
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
      << std::strerror(errno);
  EXPECT_EQ(save_text(random_bytes(BALLOT_SIZE, 1)),
            SaveResult::NOT_OPENED);  // ...and not at the save
  spool_close();
  char error[SPOOL_ERROR_MAX] = "";
  // A new start must refuse the directory before anyone votes, and the message names the directory
  // and the system's reason.
  EXPECT_EQ(spool_open(disk.c_str(), 0, error), SPOOL_UNUSABLE);
  EXPECT_EQ(std::string(error),
            disk.string() + ": cannot keep ballots in this directory: Read-only file system");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(disk)) left.insert(e.path().filename());
  EXPECT_EQ(left, std::set<std::string>{"earlier.DAT"});
  EXPECT_EQ(whole_file(disk / "earlier.DAT"), "kept");
}

// As a user the spool does not let in, in a child process: root may write
// anywhere.
TEST_F(Spool, ASpoolAnotherUserOwnsIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  write_file(dir_ / "earlier.DAT", "kept");
  // mkdtemp makes the directory for its owner alone. With 0755 another user can enter and list it
  // but not write, which is the refusal wanted here.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  open_spool(dir_);  // opened as root, saved as another user
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group has to change first: once the user ID is no longer root's, the process may not
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    // The child inherited the spool that root opened, so this save fails on the child's own
    // rights. The statuses 10 to 13 tell which step went wrong.
    if (save_text(random_bytes(BALLOT_SIZE, 1)) != SaveResult::NOT_OPENED) _exit(11);
    spool_close();
    char error[SPOOL_ERROR_MAX];
    if (spool_open(dir_.c_str(), 0, error) != SPOOL_UNUSABLE) _exit(12);
    if (std::strstr(error, ": cannot keep ballots in this directory: Permission denied") == nullptr)
      _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename());
  EXPECT_EQ(left, std::set<std::string>{"earlier.DAT"});
}

// A slot belongs to a living process, so the cap can only be tested with voters in processes of
// their own. Each holder has two pipes: ready tells the parent whether it got in, and done keeps
// it waiting until the parent lets go.
TEST_F(Spool, MaxVotersHoldsAcrossProcessesAndFreesASlotWhenAVoterLeaves) {
  constexpr int MAX = 3;
  // Three holders in their own processes, each keeping its slot until told.
  std::vector<pid_t> holders;
  std::vector<int> release;
  for (int i = 0; i < MAX; ++i) {
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The earlier holders' pipes stay theirs.
      for (int fd : release) close(fd);
      // With its own copy of the write end open, the holder's read below would never end.
      close(done[1]);
      char error[SPOOL_ERROR_MAX];
      const char r = spool_open(dir_.c_str(), MAX, error) == SPOOL_READY ? 'y' : 'n';
      // The parent waits for this byte before it starts the next holder, so the slots are taken
      // one after another.
      if (write(ready[1], &r, 1) != 1) _exit(1);
      char byte;
      if (read(done[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    EXPECT_EQ(r, 'y') << "voter " << i;
    close(ready[0]);
    close(ready[1]);
    close(done[0]);
    holders.push_back(pid);
    // This end stays open in the parent; closing it is what later tells the holder to leave.
    release.push_back(done[1]);
  }
  char error[SPOOL_ERROR_MAX];
  // All three slots are locked by other processes, so this fourth voter is turned away as busy,
  // which is not the same answer as for an unusable spool.
  EXPECT_EQ(spool_open(dir_.c_str(), MAX, error), SPOOL_BUSY);
  EXPECT_EQ(spool_open(dir_.c_str(), MAX + 1, error), SPOOL_READY);  // a larger cap has room
  spool_close();
  // One voter leaves (however it ends, its lock goes with it).
  kill(holders[1], SIGKILL);
  // The lock is certain to be gone only once the process has ended, so the wait comes before the
  // next try.
  waitpid(holders[1], nullptr, 0);
  EXPECT_EQ(spool_open(dir_.c_str(), MAX, error), SPOOL_READY);
  spool_close();
  for (std::size_t i = 0; i < holders.size(); ++i) {
    close(release[i]);
    // The second holder was already waited for after the kill; the other two end once their pipe
    // is closed.
    if (i != 1) waitpid(holders[i], nullptr, 0);
  }
  // The slots are hidden files; nothing else was made.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename());
  // Slot files stay when their voters leave, as only the lock marks one as taken. The fourth,
  // .slot.3, comes from the try with the larger cap.
  EXPECT_EQ(left, (std::set<std::string>{".slot.0", ".slot.1", ".slot.2", ".slot.3"}));
}

// Kept outside the fixture because the spool takes a plain function for its log, and such a
// function can't carry a pointer to the test.
std::vector<std::string> spool_notes;
void note(const char* line) { spool_notes.push_back(line); }

// Moves the modification time back, so a test need not wait for a file to grow old.
void age(const fs::path& p, int seconds) {
  const auto t = fs::last_write_time(p);
  fs::last_write_time(p, t - std::chrono::seconds(seconds));
}

// A killed save's temporaries: this user's, old enough, swept at the start;
// a save under way (a young one), another user's, and anything not of the
// temporary form stay.
TEST_F(Spool, TheStartSweepsThisUsersStaleTemporariesAndNothingElse) {
  // A temporary is a dot, the name it is meant for, another dot and six characters. The suffix
  // toolong1 has eight, so that file stays however old it is.
  const std::string ballot = "20270714T201503Z.host.4711.joe.DAT";
  const struct {
    std::string name;
    int age_seconds;
    uid_t owner;  // 0: ours
    bool swept;
  } cases[] = {
      {"." + ballot + ".aB3xYz", 120, 0, true},
      {".20270714T201503Z.host.4711.joe.txt.Qw9kLm", 61 + 5, 0, true},
      {"." + ballot + ".young1", 10, 0, false},
      {"." + ballot + ".theirs", 120, 4242, false},
      {"." + ballot + ".toolong1", 120, 0, false},
      {".slot.0", 120, 0, false},
      {ballot, 120, 0, false},
  };
  for (const auto& c : cases) {
    write_file(dir_ / c.name, "x");
    age(dir_ / c.name, c.age_seconds);
    if (c.owner != 0) {
      // Giving a file to another user needs root, so without it the test stops here as failed.
      ASSERT_EQ(chown((dir_ / c.name).c_str(), c.owner, c.owner), 0);
    }
  }
  // The sweep is part of opening the spool, so the ages and owners must be set before this line.
  open_spool(dir_);
  // A file that is gone counts as swept, and the same line checks the ones that have to stay.
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir_ / c.name), c.swept) << c.name;
}

// Where others may write (against the guide), a planted slot file is left
// alone and the next number stands in for it, so the cap still admits
// its voters; each is noted, as is the spool's mode.
TEST_F(Spool, APlantedSlotFileIsPassedOverAndTheSysopTold) {
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const struct {
    const char* what;
    // A std::function, since some of these lambdas capture the fixture to reach its directory,
    // which a plain function pointer can't do.
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"another user's file",
       [](const fs::path& p) {
         write_file(p, "");
         ASSERT_EQ(chown(p.c_str(), 4242, 4242), 0);
       }},
      {"a symbolic link", [this](const fs::path& p) { fs::create_symlink(dir_ / "elsewhere", p); }},
      {"a second link to a file",
       [this](const fs::path& p) {
         write_file(dir_ / "kept", "");
         // The file then has two names, so a link count above one gives it away even though it is
         // a plain file of the right owner.
         fs::create_hard_link(dir_ / "kept", p);
       }},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant(dir_ / ".slot.0");
    spool_notes.clear();
    spool_set_log(note);
    // With a cap of one only .slot.0 would be wanted. It can't be used, so .slot.1 stands in and
    // the voter still gets in.
    open_spool(dir_, 1);
    spool_set_log(nullptr);
    EXPECT_TRUE(fs::exists(dir_ / ".slot.1"));
    // An ASSERT, because the lines below index both notes. The one on the directory's mode comes
    // before the one on the slot.
    ASSERT_EQ(spool_notes.size(), 2u);
    EXPECT_EQ(spool_notes[0], "ballot: " + dir_.string() +
                                  ": every user may write into the spool; see \"Permissions\" "
                                  "under \"The spool\" in docs/hosting.md");
    EXPECT_EQ(spool_notes[1], "ballot: " + dir_.string() +
                                  "/.slot.0 is not a plain file of the spool's owner; left "
                                  "alone, another slot used");
    spool_close();
    std::error_code ignored;
    // remove_all also takes the directory case. The planted file must go before the next case
    // plants its own under the same name, and kept exists in one case only, so errors are ignored.
    fs::remove_all(dir_ / ".slot.0", ignored);
    fs::remove(dir_ / ".slot.1", ignored);
    fs::remove(dir_ / "kept", ignored);
  }
}

}  // namespace
