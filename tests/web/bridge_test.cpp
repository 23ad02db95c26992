// web/serve end to end: real ballots behind it, scripted WebSocket voters
// in front, its limits each pushed past.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "spool/receipt_keys.h"
#include "tests/support/serve_run.h"
#include "tests/support/spool_box.h"
#include "tests/support/test_upload_settings.h"
#include "web/bridge.h"
#include "web/ending.h"

namespace {

constexpr int WAIT_MS = 10000;

// Keys from the title page to the first field of the first form.
const std::string TO_FIRST_FIELD = "x joe\r\r\r  ";

// Keys from the title page through every field: the save begins with the
// last Enter.
std::string whole_ballot_keys() {
  std::string k = "x joe\r\r\r ";
  for (int s = 0; s < 5; ++s) k += " " + std::string(10, '\r');
  return k;
}

struct Bridge : ::testing::Test {
  ServeRun serve;
  void start(const std::string& settings) {
    ASSERT_TRUE(serve_start(&serve, SERVE_EXE, settings, TEST_SETTINGS)) << serve.log;
  }
  // A voter whose ballot shows its title page.
  void open(WebVoter* v, std::vector<std::string> headers = {}) {
    ASSERT_TRUE(voter_connect(v, &serve, std::move(headers))) << v->ws.status;
    ASSERT_TRUE(voter_wait_text(v, "Press any key", WAIT_MS)) << vt_dump(&v->screen) << serve.log;
  }
  // A voter turned away with the line, the connection closed by the bridge
  // with the ending's code and the page's message.
  void refused(WebVoter* v, const char* line, Ending e, std::vector<std::string> headers = {}) {
    ASSERT_TRUE(voter_connect(v, &serve, std::move(headers))) << v->ws.status;
    ASSERT_TRUE(voter_wait_closed(v, WAIT_MS));
    EXPECT_TRUE(vt_find_text(&v->screen, line)) << vt_dump(&v->screen);
    EXPECT_EQ(v->ws.close_code, ending_text(e).close_code);
    EXPECT_EQ(v->ws.close_reason, ending_message(e, ""));
  }
};

TEST_F(Bridge, PastMaxVotersAVisitorSeesTheBusyLineAndNoBallotStarts) {
  start("max_voters = 2\n");
  WebVoter a, b, c, d;
  open(&a);
  open(&b);
  refused(&c, BUSY_LINE, Ending::BUSY);
  EXPECT_EQ(serve_children(&serve).size(), 2u);
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=refused (cap)", WAIT_MS)) << serve.log;
  // A voter leaving frees the place.
  ws_drop(&a.ws);
  ASSERT_TRUE(serve_wait_log(&serve, "outcome=hung up", WAIT_MS)) << serve.log;
  open(&d);
}

TEST_F(Bridge, ConnectionsFromOneAddressAreLimitedAtOnce) {
  // Behind a trusted proxy each caller is the address it forwards.
  start("max_per_address = 2\ntrusted_proxies = 127.0.0.1\n");
  WebVoter a, b, c, other;
  open(&a, {"X-Forwarded-For: 198.51.100.7"});
  open(&b, {"X-Forwarded-For: 203.0.113.5, 198.51.100.7"});
  refused(&c, TOO_MANY_AT_ONCE_LINE, Ending::TOO_MANY_AT_ONCE, {"X-Forwarded-For: 198.51.100.7"});
  open(&other, {"X-Forwarded-For: 198.51.100.8"});
  EXPECT_TRUE(serve_wait_log(&serve, "connection 198.51.100.7 ", WAIT_MS)) << serve.log;
  EXPECT_EQ(serve.log.find("203.0.113.5"), std::string::npos)
      << "only the proxy's own entry counts";
}

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The one program started: the ballot beside the bridge, on the spool, on
// an 80 x 25 terminal of the page's kind, told who the caller is.
TEST_F(Bridge, EachVisitorGetsOneBallotAndNothingElse) {
  start("trusted_proxies = 127.0.0.1\n");
  WebVoter v;
  open(&v, {"X-Forwarded-For: 2001:db8::7"});
  const std::vector<pid_t> children = serve_children(&serve);
  ASSERT_EQ(children.size(), 1u);
  const pid_t ballot = children[0];
  char exe[4096] = "";
  ASSERT_GT(readlink(("/proc/" + std::to_string(ballot) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  const std::string serve_dir = std::string(SERVE_EXE).substr(0, std::string(SERVE_EXE).rfind('/'));
  EXPECT_EQ(std::string(exe), serve_dir.substr(0, serve_dir.rfind('/')) + "/ballot");
  char dir[4096];
  ASSERT_NE(realpath(serve.dir.c_str(), dir), nullptr);
  EXPECT_EQ(proc_file(ballot, "cmdline"),
            std::string(exe) + '\0' + "--ballots" + '\0' + dir + '\0');
  const std::string env = '\0' + proc_file(ballot, "environ");
  for (const char* want :
       {"TERM=xterm-256color", "COLORTERM=truecolor", "BALLOT_REMOTE=2001:db8::7"})
    EXPECT_NE(env.find(std::string(1, '\0') + want + '\0'), std::string::npos) << want;
}

TEST_F(Bridge, ConnectionsFromOneAddressAreLimitedPerMinute) {
  start("max_per_address_per_minute = 3\n");
  for (int i = 0; i < 3; ++i) {
    WebVoter v;
    open(&v);
    ws_drop(&v.ws);
  }
  WebVoter late;
  refused(&late, TOO_MANY_PER_MINUTE_LINE, Ending::TOO_MANY_PER_MINUTE);
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=refused (too many this minute", WAIT_MS))
      << serve.log;
}

TEST_F(Bridge, AnIdleConnectionIsClosedAndItsBallotEnded) {
  start("idle_timeout = 2\n");
  WebVoter v;
  open(&v);
  // Keys keep it open past the timeout...
  for (int i = 0; i < 6; ++i) {
    ws_send(&v.ws, i == 0 ? "x" : " ");
    voter_pump_for(&v, 500);
  }
  EXPECT_FALSE(v.ws.closed);
  // ... counted from the key itself, not from the whole second it fell
  // in: a key just before a second ticks over still buys the full two.
  timespec now;
  do {
    voter_pump(&v, 5);
    clock_gettime(CLOCK_REALTIME, &now);
  } while (now.tv_nsec < 950000000L);
  ws_send(&v.ws, " ");
  voter_pump_for(&v, 1500);
  EXPECT_FALSE(v.ws.closed) << "closed well before two seconds without a key";
  // ... and without them it ends, its notice on the bottom row, the page
  // above it where it was (nothing scrolled).
  std::vector<std::string> rows;
  for (int r = 0; r < 24; ++r) rows.push_back(vt_row_text(&v.screen, r));
  ASSERT_TRUE(voter_wait_closed(&v, WAIT_MS));
  int row = -1;
  EXPECT_TRUE(vt_find_text(&v.screen, IDLE_LINE, &row)) << vt_dump(&v.screen);
  EXPECT_EQ(row, 24);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(vt_row_text(&v.screen, r), rows[r]) << "row " << r;
  EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=idle", WAIT_MS)) << serve.log;
}

TEST_F(Bridge, AMessageOverTheLimitClosesTheConnection) {
  start("max_message = 64\n");
  WebVoter v;
  open(&v);
  ASSERT_TRUE(ws_send(&v.ws, std::string(64, 'x')));  // at the limit: taken
  voter_pump(&v, 300);
  EXPECT_FALSE(v.ws.closed);
  ASSERT_TRUE(ws_send(&v.ws, std::string(65, 'x')));
  ASSERT_TRUE(voter_wait_closed(&v, WAIT_MS));
  EXPECT_EQ(v.ws.close_code, 1009);
  EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=protocol error (message too large)", WAIT_MS))
      << serve.log;
}

TEST_F(Bridge, OnlyAllowedOriginsMayOpenABallot) {
  const char* ORIGINS = "origins = https://poll.example http://poll.example:8080\n";
  const struct {
    const char* settings;
    std::vector<std::string> headers;  // empty Origin: none sent
    bool opens;
  } cases[] = {
      {"", {"Origin: http://127.0.0.1:PORT"}, true},
      {"", {"Origin: https://evil.example"}, false},
      {"", {"Origin: http://127.0.0.1:1"}, false},
      {"", {}, false},
      {"origins = https://vote.example.org\n", {"Origin: https://vote.example.org"}, true},
      {"origins = https://vote.example.org\n", {"Origin: http://127.0.0.1:PORT"}, false},
      // Matched whole, never in part: prefixes, suffixes, other ports and
      // schemes are other origins.
      {"", {"Origin: http://127.0.0.1:PORT.evil.example"}, false},
      {"", {"Origin: http://127.0.0.1:PORT0"}, false},
      {"", {"Origin: http://127.0.0.1"}, false},
      {ORIGINS, {"Origin: https://poll.example"}, true},
      {ORIGINS, {"Origin: http://poll.example:8080"}, true},
      {ORIGINS, {"Origin: https://poll.example.evil"}, false},
      {ORIGINS, {"Origin: https://poll.exampl"}, false},
      {ORIGINS, {"Origin: https://evil.poll.example"}, false},
      {ORIGINS, {"Origin: https://poll.example:8443"}, false},
      {ORIGINS, {"Origin: https://poll.example:"}, false},
      {ORIGINS, {"Origin: http://poll.example"}, false},
      {ORIGINS, {"Origin: http://poll.example:80"}, false},
      {ORIGINS, {"Origin: wss://poll.example"}, false},
      {ORIGINS, {"Origin: https://poll.example/"}, false},
      {ORIGINS, {"Origin: null"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + (c.headers.empty() ? "no origin" : c.headers[0]));
    ServeRun s;
    ASSERT_TRUE(serve_start(&s, SERVE_EXE, c.settings, TEST_SETTINGS)) << s.log;
    std::vector<std::string> headers;
    for (std::string h : c.headers) {
      if (const std::size_t at = h.find("PORT"); at != std::string::npos)
        h.replace(at, 4, std::to_string(s.port));
      headers.push_back(h);
    }
    WsClient ws;
    EXPECT_EQ(ws_connect(&ws, s.port, headers), c.opens) << ws.status;
    if (!c.opens) {
      EXPECT_TRUE(serve_wait_log(&s, "outcome=refused (origin not allowed)", WAIT_MS)) << s.log;
      EXPECT_TRUE(serve_children(&s).empty());
    }
  }
}

// Dropped in the middle of a field: the ballot is hung up, nothing is
// written, and the bridge holds no more than before.
TEST_F(Bridge, AConnectionDroppedMidFieldLeavesNothing) {
  start("");
  const int files_before = serve_open_files(&serve);
  WebVoter v;
  open(&v);
  ws_send(&v.ws, TO_FIRST_FIELD + "half a na");
  ASSERT_TRUE(voter_wait_text(&v, "half a na", WAIT_MS)) << vt_dump(&v.screen);
  ASSERT_EQ(serve_children(&serve).size(), 1u);
  ws_drop(&v.ws);
  EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=hung up", WAIT_MS)) << serve.log;
  EXPECT_TRUE(serve_ballot_files(&serve).empty());
  EXPECT_EQ(serve_open_files(&serve), files_before);
}

// The signals sent to the process and waiting: a stopped one takes none.
unsigned long long pending_signals(pid_t pid) {
  std::istringstream in(proc_file(pid, "status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ShdPnd:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

bool wait_for(const std::function<bool()>& holds, int timeout_ms) {
  for (int waited = 0; !holds(); waited += 20) {
    if (waited > timeout_ms) return false;
    usleep(20000);
  }
  return true;
}

// A ballot that won't end at the hang-up is sent SIGTERM, then SIGKILL:
// shown on one held stopped, whose signals wait where they can be read.
TEST_F(Bridge, ABallotLeftBehindGetsSighupThenSigtermThenSigkill) {
  start("");
  WebVoter v;
  open(&v);
  const pid_t ballot = serve_children(&serve).at(0);
  ASSERT_EQ(kill(ballot, SIGSTOP), 0);
  ASSERT_TRUE(wait_for([&] { return proc_file(ballot, "stat").find(") T ") != std::string::npos; },
                       WAIT_MS));
  const auto bit = [](int sig) { return 1ULL << (sig - 1); };
  ws_drop(&v.ws);
  ASSERT_TRUE(wait_for([&] { return (pending_signals(ballot) & bit(SIGHUP)) != 0; }, 1000));
  EXPECT_EQ(pending_signals(ballot) & bit(SIGTERM), 0u) << "SIGTERM before the grace";
  ASSERT_TRUE(wait_for([&] { return (pending_signals(ballot) & bit(SIGTERM)) != 0; }, 4000));
  EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=hung up", WAIT_MS)) << serve.log;
}

// Started by something that ignores SIGCHLD (which a child inherits), the
// bridge still reaps its ballots itself: a hung-up ballot's ending is told,
// and no signal is sent on to a number the kernel has already freed.
TEST_F(Bridge, AnIgnoredSigchldInheritedDoesNotLoseItsBallots) {
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &before);
  const bool started = serve_start(&serve, SERVE_EXE, "", TEST_SETTINGS);
  sigaction(SIGCHLD, &before, nullptr);
  ASSERT_TRUE(started) << serve.log;
  WebVoter v;
  open(&v);
  ws_drop(&v.ws);
  EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=hung up", WAIT_MS)) << serve.log;
}

// Stopped with voters mid-ballot: every ballot hung up, then the bridge
// ends.
TEST_F(Bridge, ABridgeStoppedHangsUpItsBallotsFirst) {
  start("");
  WebVoter a, b;
  open(&a);
  open(&b);
  ws_send(&a.ws, TO_FIRST_FIELD + "half");
  ASSERT_TRUE(voter_wait_text(&a, "half", WAIT_MS)) << vt_dump(&a.screen);
  const std::vector<pid_t> ballots = serve_children(&serve);
  ASSERT_EQ(ballots.size(), 2u);
  ASSERT_EQ(kill(serve.pid, SIGTERM), 0);
  int status = -1;
  for (int i = 0; i < 500 && waitpid(serve.pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  serve_wait_log(&serve, "outcome=stopped (the bridge stopped)", WAIT_MS);
  serve.pid = -1;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (pid_t p : ballots) EXPECT_NE(kill(p, 0), 0) << "ballot " << p << " outlived the bridge";
  EXPECT_TRUE(voter_wait_closed(&a, WAIT_MS));
  EXPECT_NE(serve.log.find("stopping: hanging up 2 ballot(s)"), std::string::npos) << serve.log;
  EXPECT_NE(serve.log.find("outcome=stopped (the bridge stopped)"), std::string::npos) << serve.log;
  EXPECT_TRUE(serve_ballot_files(&serve).empty());
}

// Dropped as the save begins: the ballot is there whole or not at all,
// and no temporary file is left behind.
TEST_F(Bridge, AConnectionDroppedMidSaveLeavesNoHalfBallot) {
  start("");
  const std::string expected = "MIRQ" + std::string(4050, '\0');
  for (int delay_ms : {0, 2, 10}) {
    SCOPED_TRACE(delay_ms);
    WebVoter v;
    open(&v);
    const std::string keys = whole_ballot_keys();
    ws_send(&v.ws, keys.substr(0, keys.size() - 1));
    // The last field of the last form, waiting for its Enter.
    ASSERT_TRUE(voter_wait_cursor(&v, 10, 46, WAIT_MS)) << vt_dump(&v.screen);
    ws_send(&v.ws, "\r");
    if (delay_ms > 0) usleep(static_cast<useconds_t>(delay_ms) * 1000);
    ws_drop(&v.ws);
    EXPECT_TRUE(serve_wait_no_children(&serve, WAIT_MS));
    const SpoolBox box(serve.dir);
    for (const auto& [name, bytes] : box.ballots) {
      EXPECT_EQ(bytes, expected) << name;
      EXPECT_TRUE(box.complete(name)) << name << " has no whole receipt";
      std::printf("dropped %d ms after the last Enter: %s kept\n", delay_ms, name.c_str());
    }
    // A receipt may stand alone (the ballot not yet placed): no reader
    // takes it. Nothing else may be left.
    EXPECT_TRUE(box.others.empty()) << *box.others.begin() << " left behind";
    for (const std::string& name : serve_ballot_files(&serve))
      unlink((serve.dir + "/" + name).c_str());
  }
}

// The ballot's own cap, which holds across every way of voting: a visitor
// past it sees the ballot's busy line and the connection closes.
TEST_F(Bridge, TheBallotsOwnCapIsPassedOn) {
  ASSERT_TRUE(serve_start(&serve, SERVE_EXE, "", std::string(TEST_SETTINGS) + "max_voters = 1\n"))
      << serve.log;
  WebVoter a, b;
  open(&a);
  ASSERT_TRUE(voter_connect(&b, &serve)) << b.ws.status;
  ASSERT_TRUE(voter_wait_closed(&b, WAIT_MS));
  EXPECT_TRUE(vt_find_text(&b.screen, BUSY_LINE)) << vt_dump(&b.screen);
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=refused (cap)", WAIT_MS)) << serve.log;
  EXPECT_EQ(serve_children(&serve).size(), 1u);
}

// A whole ballot typed one key per message, on to the end of the run: the
// ballot ends well and leaves one whole ballot and its receipt.
std::string cast_key_by_key(ServeRun* serve, WebVoter* v) {
  std::string keys = "x joe\r\r\r ";
  for (int s = 0; s < 5; ++s) {
    keys += " ";
    for (int f = 0; f < 10; ++f) keys += "Name " + std::to_string(s * 10 + f) + "\r";
  }
  for (const char key : keys + "    ") {
    EXPECT_TRUE(ws_send(&v->ws, std::string(1, key)));
    voter_pump(v, 2);
  }
  EXPECT_TRUE(serve_wait_log(serve, "outcome=ballot received ", WAIT_MS))
      << serve->log << vt_dump(&v->screen);
  const SpoolBox box(serve->dir);
  EXPECT_EQ(box.ballots.size(), 1u);
  if (box.ballots.size() != 1) return "";
  const std::string name = box.ballots.begin()->first;
  EXPECT_TRUE(box.complete(name)) << name;
  return box.receipts.count(SpoolBox::receipt_name(name)) ? box.receipt_of(name) : "";
}

// The limit is each message's: a voter's many small ones, far past it in
// all, are every one taken.
TEST_F(Bridge, TheMessageLimitIsPerMessageNotPerConnection) {
  // The smallest limit the settings take; the keys are six times that.
  start("max_message = 64\n");
  WebVoter v;
  open(&v);
  cast_key_by_key(&serve, &v);
  EXPECT_EQ(serve.log.find("message too large"), std::string::npos) << serve.log;
}

// Behind a trusted proxy the caller is the last address, the one the
// proxy added; the ones before it are the client's to write.
TEST_F(Bridge, BehindATrustedProxyTheReceiptHasTheLastForwardedAddress) {
  start("trusted_proxies = 127.0.0.1\n");
  WebVoter v;
  open(&v, {"X-Forwarded-For: 192.0.2.66, 203.0.113.9, 198.51.100.23"});
  EXPECT_EQ(receipt_value(cast_key_by_key(&serve, &v), receipt_key::REMOTE), "198.51.100.23");
}

// A frame the page never sends: the connection is closed with the status
// the protocol gives it, and the log names the fault, not the caller.
void send_raw_frame(int fd, unsigned char opcode, const std::string& payload) {
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  f += static_cast<char>(0x80 | payload.size());
  const char mask[4] = {1, 2, 3, 4};
  f.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  ASSERT_EQ(write(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
}

TEST_F(Bridge, AProtocolErrorIsLoggedAsOne) {
  start("");
  const struct {
    unsigned char opcode;
    int close_code;
    const char* logged;
  } cases[] = {
      {0x1, 1003, "outcome=protocol error (text, not keys)"},
      {0x3, 1002, "outcome=protocol error (1002 bad opc)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    WebVoter v;
    open(&v);
    send_raw_frame(v.ws.fd, c.opcode, "x");
    ASSERT_TRUE(voter_wait_closed(&v, WAIT_MS));
    EXPECT_EQ(v.ws.close_code, c.close_code);
    EXPECT_TRUE(serve_wait_log(&serve, c.logged, WAIT_MS)) << serve.log;
  }
  EXPECT_EQ(serve.log.find("outcome=hung up"), std::string::npos) << serve.log;
}

// The page is told how the ballot ended: Esc in a field, and a ballot
// received with its receipt code; the log says which, and where.
TEST_F(Bridge, EachEndingIsToldToThePageAndTheLog) {
  start("");
  WebVoter esc, whole;
  open(&esc);
  ws_send(&esc.ws, TO_FIRST_FIELD + "\x1b");
  ASSERT_TRUE(voter_wait_closed(&esc, WAIT_MS)) << vt_dump(&esc.screen);
  EXPECT_EQ(esc.ws.close_code, ending_text(Ending::LEFT).close_code);
  EXPECT_EQ(esc.ws.close_reason, ending_message(Ending::LEFT, ""));
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=ended without a ballot\n", WAIT_MS)) << serve.log;

  open(&whole);
  ws_send(&whole.ws, whole_ballot_keys() + "    ");
  ASSERT_TRUE(voter_wait_closed(&whole, WAIT_MS)) << vt_dump(&whole.screen);
  const std::vector<std::string> files = serve_ballot_files(&serve);
  std::string dat;
  for (const std::string& f : files)
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".DAT") == 0) dat = f;
  ASSERT_FALSE(dat.empty());
  const std::string receipt = serve_read(&serve, dat.substr(0, dat.size() - 4) + ".txt");
  const std::size_t sha = receipt.find("sha256 = ");
  ASSERT_NE(sha, std::string::npos) << receipt;
  const std::string code = receipt.substr(sha + 9, 8);
  EXPECT_EQ(whole.ws.close_code, ending_text(Ending::RECEIVED).close_code);
  EXPECT_EQ(whole.ws.close_reason,
            "Your ballot was received, receipt code " + code + ". You may close this page.");
  EXPECT_TRUE(vt_find_text(&whole.screen, ("receipt code " + code).c_str()))
      << vt_dump(&whole.screen);
  EXPECT_TRUE(serve_wait_log(&serve, "outcome=ballot received " + dat + "\n", WAIT_MS))
      << serve.log;
}

// A proxy that forwards callers but is not named: said once, at the first.
TEST_F(Bridge, AnUntrustedForwarderIsLoggedOnce) {
  start("");
  WebVoter a, b;
  open(&a, {"X-Forwarded-For: 198.51.100.7"});
  open(&b, {"X-Forwarded-For: 198.51.100.8"});
  const std::string line = "X-Forwarded-For from 127.0.0.1, which is not in trusted_proxies";
  ASSERT_TRUE(serve_wait_log(&serve, line, WAIT_MS)) << serve.log;
  EXPECT_EQ(serve.log.find(line), serve.log.rfind(line)) << serve.log;
  EXPECT_EQ(serve.log.find("198.51.100"), std::string::npos) << "an untrusted forward counted";
}

int tcp_connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the bridge closed the connection within ms (read gives 0).
bool closed_by_peer(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

// Idle sockets from one address: past the cap each is closed at once,
// the log says so in a few lines however many come, and a voter from the
// address gets in again once they go.
TEST_F(Bridge, IdleSocketsFromOneAddressAreCappedAtAccept) {
  start("max_connections_per_address = 4\n");
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(tcp_connect(serve.port));
  for (int fd : idle) EXPECT_FALSE(closed_by_peer(fd, 50));
  std::vector<int> refused;
  for (int i = 0; i < 200; ++i) refused.push_back(tcp_connect(serve.port));
  for (int fd : refused) EXPECT_TRUE(closed_by_peer(fd, WAIT_MS));
  for (int fd : refused) close(fd);
  const std::string line = "connection 127.0.0.1 refused (4 connections open from the address)";
  ASSERT_TRUE(serve_wait_log(&serve, "more like it in the last second)", 3000)) << serve.log;
  std::size_t lines = 0;
  for (std::size_t at = serve.log.find(line); at != std::string::npos;
       at = serve.log.find(line, at + 1))
    ++lines;
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 5u) << serve.log;
  for (int fd : idle) close(fd);
  WebVoter v;
  for (int tries = 0; tries < 50 && !voter_connect(&v, &serve); ++tries) usleep(20000);
  EXPECT_TRUE(voter_wait_text(&v, "Press any key", WAIT_MS)) << serve.log;
}

// The caps come from the descriptor limit and are said at start; settings
// past what it allows stop the bridge there.
TEST_F(Bridge, TheDescriptorLimitSetsTheCapsAndIsReported) {
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  start("max_voters = 20\n");
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_NE(serve.log.find("descriptor limit 256: up to 112 connections, 16 from one address, "
                           "20 ballots"),
            std::string::npos)
      << serve.log;
}

}  // namespace

namespace {

// What serve says and returns when it can't start.
TEST(Serve, ABadStartIsOneLineAndStatusNonZero) {
  char tmpl[] = "/tmp/ballot-serve-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/bad.conf") << "max_voters = 0\n";
  // A ballot that would not start: its own settings are bad.
  std::ofstream(dir + "/ballot.conf") << "max_voters = many\n";
  std::ofstream(dir + "/web.conf") << "ballot_settings = " + dir + "/ballot.conf\n";
  std::ofstream(dir + "/many.conf") << "max_voters = 200\n";
  // A listening socket of our own, to be refused.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  // Under the name it was started as; the statuses are the ballot's.
  const std::string exe = SERVE_EXE;
  const std::string name = exe.substr(exe.rfind('/') + 1);
  const std::string try_help = "; try '" + name + " --help'";
  const struct {
    std::string args;
    std::string line;
    int status;
  } cases[] = {
      {"--listen localhost:80 --ballots " + dir,
       name + ": --listen wants a numeric ADDR:PORT, not 'localhost:80'" + try_help, 64},
      {"--listen 127.0.0.1:" + port + " --ballots " + dir,
       name + ": cannot listen on 127.0.0.1:" + port + ": Address already in use", 1},
      {"--listen 127.0.0.1:0 --ballots " + dir + "/none",
       name + ": the ballot directory " + dir + "/none is not a directory", 73},
      {"--listen 127.0.0.1:0 --ballots " + dir + " --settings " + dir + "/bad.conf",
       name + ": " + dir + "/bad.conf, line 1: max_voters must be a whole number from 1 to 10000",
       78},
      {"--ballots " + dir, name + ": --listen and --ballots are needed" + try_help, 64},
      {"--listen 127.0.0.1:0 --ballots " + dir + " --settings",
       name + ": option '--settings' needs a value (FILE)" + try_help, 64},
      {"--listen=127.0.0.1:0 --ballots=" + dir + " extra",
       name + ": unexpected argument 'extra'" + try_help, 64},
      {"--listen 127.0.0.1:0 --ballots " + dir + " --settings " + dir + "/web.conf",
       name + ": a ballot would not start: ballot: " + dir +
           "/ballot.conf:1: max_voters must be a whole number from 1 to 100000",
       78},
      {"--listen 127.0.0.1:0 --ballots " + dir + " --settings " + dir + "/many.conf",
       name + ": max_voters 200 is more than 112 connections, as the descriptor limit (256, "
              "LimitNOFILE under systemd) allows",
       78},
      {"--listen 127.0.0.1:0 --ballots " + dir + " --settings " + dir,
       name + ": " + dir + " is not a regular file", 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    FILE* p =
        popen(("ulimit -n 256; " + std::string(SERVE_EXE) + " " + c.args + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(out.substr(0, out.find('\n')), c.line);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
  close(taken);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
