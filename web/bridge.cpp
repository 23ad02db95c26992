/*
 * Serves the page files over HTTP and joins admitted WebSocket callers to ballots, each under its
 * own pseudo-terminal. One libwebsockets loop drives this around the global g: callback_ballot
 * handles the browser side, callback_pty the terminal side, and on_tick reaps processes and
 * applies timeouts. Ballot output collects in Voter::out and keys in Voter::in until the far side
 * can be written; a full buffer pauses reading from its source. Socket, terminal and process may
 * end in any order, and maybe_forget removes the voter after the last of them.
 */
#include "web/bridge.h"

#include <libwebsockets.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <list>

#include "web/address_limits.h"
#include "web/connection_log.h"
#include "web/origin_check.h"
#include "web/page_assets.h"

namespace {

constexpr std::size_t OUT_CAP = 16384;       // ballot output waiting for the browser
constexpr std::size_t RX_CHUNK = 4096;       // bytes libwebsockets hands over at once
constexpr long long HANGUP_GRACE_MS = 2000;  // SIGHUP, then SIGTERM after this ...
constexpr long long TERM_GRACE_MS = 5000;    // ... then SIGKILL after this
constexpr lws_usec_t TICK_US = 200 * LWS_US_PER_MS;
constexpr char WS_PATH[] = "/ballot";

// The last signal sent to a ballot on its way out. Stages advance in this order, and NONE means no
// hangup has begun.
enum class Kill { NONE, HUP, TERM, KILL };

// One caller, from the WebSocket handshake until socket, terminal and process are all gone. A
// refused caller has a record too, so that its refusal can be sent and logged.
struct Voter {
  lws* ws = nullptr;   // null once the connection is gone
  lws* pty = nullptr;  // the adopted pseudo-terminal; null once closed
  pid_t pid = -1;      // -1 when no ballot runs (never started or reaped)
  std::string address;
  std::time_t started = 0, ended = 0;        // wall clock, for the log
  long long last_key_ms = 0, hangup_ms = 0;  // monotonic, for the timeouts
  std::string outcome;
  bool ballot_done = false;  // the ballot closed its terminal itself
  bool admitted = false;     // counted against its address
  bool counted = false;      // counted against max_voters
  bool close_after_flush = false;
  Kill kill_stage = Kill::NONE;
  bool pty_paused = false, ws_paused = false;
  // Spans the pieces and fragments of one message; on_ws_receive sets it back to 0 at the
  // message's end.
  std::size_t message_bytes = 0;  // of the browser's message being received
  std::size_t out_len = 0;
  unsigned char out[LWS_PRE + OUT_CAP];
  std::string in;  // keys on their way to the ballot
};

// Per connection: a WebSocket's voter, or the page file being sent.
struct Session {
  Voter* voter;
  const WebAsset* asset;
  std::size_t sent;
  // Found during the handshake, while the request headers can be read, and copied into the Voter
  // once the connection is established.
  char address[64];
};

struct Bridge {
  const BridgeOptions* opt = nullptr;
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  // A list, because Session and the terminal's user data hold plain Voter pointers: adding or
  // removing one voter must not move the others.
  std::list<Voter> voters;
  int running = 0;  // voters counted against max_voters
  AddressLimits limits;
  lws_sorted_usec_list_t tick{};
};

Bridge g;

// Timeouts run on this, not on time(): whole seconds would cut an idle
// timeout short by up to one, and the wall clock can be set back or on.
long long monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Written in a signal handler, hence the type.
volatile std::sig_atomic_t g_stop = 0;

void on_stop_signal(int) {
  g_stop = 1;
  // Wakes lws_service from its wait, so that the loop sees g_stop at once.
  if (g.context != nullptr) lws_cancel_service(g.context);
}

// An address as text, the IPv4-mapped IPv6 form read as plain IPv4.
std::string plain_address(const char* a) {
  std::string s = a;
  // The dot tells the mapped dotted form from an IPv6 address that merely starts with the same
  // groups, which stays whole.
  if (s.rfind("::ffff:", 0) == 0 && s.find('.') != std::string::npos) s.erase(0, 7);
  return s;
}

bool is_address_text(const std::string& s) {
  if (s.empty() || s.size() > 45) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
  });
}

// The caller: the peer, or, from a trusted reverse proxy, the last address
// the proxy added to X-Forwarded-For.
std::string caller_address(lws* wsi) {
  char peer[64] = "";
  lws_get_peer_simple(wsi, peer, sizeof peer);
  std::string addr = plain_address(peer);
  const auto& proxies = g.opt->settings.trusted_proxies;
  // From any other peer the header is ignored, since callers can write what they like in it.
  if (std::find(proxies.begin(), proxies.end(), addr) == proxies.end()) return addr;
  char xff[256] = "";
  // A header that is absent, or too long for xff, leaves the proxy's own address as the caller's.
  if (lws_hdr_copy(wsi, xff, sizeof xff, WSI_TOKEN_X_FORWARDED_FOR) <= 0) return addr;
  std::string last = xff;
  if (const std::size_t comma = last.rfind(','); comma != std::string::npos)
    last.erase(0, comma + 1);
  // "a, b" has become " b" and now becomes "b". For a blank entry npos clears the string here, and
  // npos + 1 wraps to 0 in the next line; is_address_text then rejects the empty result.
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  last = plain_address(last.c_str());
  return is_address_text(last) ? last : addr;
}

// Data for the browser is sent from the writeable callback, so code that fills out asks for that
// callback here.
void want_ws_write(Voter* v) {
  if (v->ws != nullptr) lws_callback_on_writable(v->ws);
}

// Shows one line and ends the connection once it is sent.
void refuse(Voter* v, const char* line, const char* outcome) {
  const std::string text = std::string("\r\n ") + line + "\r\n";
  // The line goes behind ballot output still waiting and is cut to the room left, so it cannot
  // overrun out.
  const std::size_t n = std::min(text.size(), OUT_CAP - v->out_len);
  std::memcpy(v->out + LWS_PRE + v->out_len, text.data(), n);
  v->out_len += n;
  // The first outcome set is the one kept, so a refusal does not hide an earlier reason.
  if (v->outcome.empty()) v->outcome = outcome;
  v->close_after_flush = true;
  want_ws_write(v);
}

void signal_ballot(Voter* v, Kill stage, int sig) {
  // The test matters: kill with a pid of -1 would signal every process the bridge has permission
  // to signal.
  if (v->pid > 0) kill(v->pid, sig);
  v->kill_stage = stage;
  // Restarts the clock at each stage, so a grace period counts from the latest signal and not from
  // the first.
  v->hangup_ms = monotonic_ms();
}

// The ballot is done with once its connection, its terminal and its
// process are all gone; only then is the line logged and the slot freed.
void maybe_forget(Voter* v) {
  // The socket's close, the terminal's close and the reaping in on_tick each end up here.
  // Whichever comes last gets past this test, so the voter is logged and its counts are given back
  // once.
  if (v->ws != nullptr || v->pty != nullptr || v->pid > 0) return;
  log_connection(v->address, v->started, v->ended ? v->ended : std::time(nullptr), v->outcome);
  if (v->admitted) address_release(&g.limits, v->address);
  if (v->counted) --g.running;
  // Frees *v, so a caller must not touch v after maybe_forget returns.
  g.voters.remove_if([v](const Voter& x) { return &x == v; });
}

// The address limits come before the bridge-wide one, so an attempt made while the bridge is full
// still counts against its address. An early return leaves the voter in the list with its refusal
// queued; its close undoes whatever was counted.
void start_voter(Voter* v) {
  const WebSettings& s = g.opt->settings;
  const std::time_t now = std::time(nullptr);
  switch (address_admit(&g.limits, v->address, now)) {
    case Admission::ADMITTED:
      v->admitted = true;
      break;
    case Admission::TOO_MANY_AT_ONCE:
      return refuse(v, TOO_MANY_AT_ONCE_LINE, "refused: too many at once from the address");
    case Admission::TOO_MANY_PER_MINUTE:
      return refuse(v, TOO_MANY_PER_MINUTE_LINE, "refused: too many this minute from the address");
    case Admission::TOO_MANY_ADDRESSES:
      return refuse(v, BUSY_LINE, "refused: too many addresses");
  }
  if (g.running >= s.max_voters) return refuse(v, BUSY_LINE, "refused: busy");
  BallotChild child;
  std::string error;
  if (!start_ballot_process(g.opt->launch, v->address, &child, &error)) {
    log_bridge("cannot start a ballot: " + error);
    return refuse(v, START_FAILED_LINE, "error: ballot not started");
  }
  // Recorded before the terminal is adopted: if adoption fails, on_tick still has the pid to reap
  // and the slot to free.
  v->pid = child.pid;
  v->counted = true;
  ++g.running;
  lws_sock_file_fd_type fd;
  fd.filefd = child.master;
  v->pty = lws_adopt_descriptor_vhost(g.vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "pty", nullptr);
  if (v->pty == nullptr) {
    close(child.master);
    signal_ballot(v, Kill::HUP, SIGHUP);
    return refuse(v, START_FAILED_LINE, "error: terminal not adopted");
  }
  // Until this is set callback_pty finds a null voter, which is why its cases test for one.
  lws_set_opaque_user_data(v->pty, v);
}

// The connection is gone: hang the ballot up, keep draining its terminal
// until it ends.
void connection_gone(Voter* v) {
  v->ws = nullptr;
  v->ended = std::time(nullptr);
  if (g_stop && v->outcome.empty()) v->outcome = "closed: the bridge stopped";
  // After ballot_done the outcome stays empty, so that on_tick can fill in the exit status when it
  // reaps the process.
  if (v->outcome.empty() && !v->ballot_done)
    v->outcome = v->pid > 0 ? "closed by the caller" : "closed";
  // Unreaped, the pid is still ours, so a ballot on its way out is safe
  // to signal.
  if (v->pid > 0 && v->kill_stage == Kill::NONE) signal_ballot(v, Kill::HUP, SIGHUP);
  // Comes last, because it may log the outcome settled above and free v.
  maybe_forget(v);
}

int serve_http(lws* wsi, Session* s, const char* uri) {
  s->asset = find_web_asset(std::strcmp(uri, "/index.html") == 0 ? "/" : uri);
  if (s->asset == nullptr) {
    lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }
  s->sent = 0;
  unsigned char buf[LWS_PRE + 1024];
  unsigned char *start = buf + LWS_PRE, *p = start, *end = buf + sizeof buf - 1;
  static const struct {
    const char* name;
    const char* value;
  } HEADERS[] = {
      {"content-security-policy:",
       "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; frame-ancestors "
       "'none'"},
      {"x-content-type-options:", "nosniff"},
      {"referrer-policy:", "no-referrer"},
      {"cache-control:", "no-cache"},
  };
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, s->asset->type, s->asset->size, &p, end))
    return -1;
  for (const auto& h : HEADERS)
    if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(h.name),
                                    reinterpret_cast<const unsigned char*>(h.value),
                                    static_cast<int>(std::strlen(h.value)), &p, end))
      return -1;
  if (lws_finalize_write_http_header(wsi, start, &p, end)) return -1;
  // Just the headers have been queued; send_http_body sends the content as the socket becomes
  // writable.
  lws_callback_on_writable(wsi);
  return 0;
}

int send_http_body(lws* wsi, Session* s) {
  if (s->asset == nullptr) return -1;
  static unsigned char buf[LWS_PRE + 16384];
  // Sends at most 16384 bytes a call, with the position kept in s->sent. A file of 40000 bytes
  // goes out as 16384, 16384 and 7232, the last marked final.
  const std::size_t n = std::min(s->asset->size - s->sent, sizeof buf - LWS_PRE);
  std::memcpy(buf + LWS_PRE, s->asset->data + s->sent, n);
  s->sent += n;
  const bool last = s->sent == s->asset->size;
  if (lws_write(wsi, buf + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) !=
      static_cast<int>(n))
    return -1;
  if (!last) {
    lws_callback_on_writable(wsi);
    return 0;
  }
  // Nonzero means the connection should close; otherwise it stays open for another request.
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int on_ws_receive(lws* wsi, Voter* v, const void* in, std::size_t len) {
  const std::size_t max = static_cast<std::size_t>(g.opt->settings.max_message);
  v->message_bytes += len;
  // A message can arrive in several pieces. Counting the part of the frame still to come refuses a
  // large one early: with max 1000, a first piece of 600 with 500 to follow makes 1100 and closes
  // the connection.
  if (v->message_bytes + lws_remaining_packet_payload(wsi) > max) {
    v->outcome = "closed: message too large";
    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
    return -1;
  }
  if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) v->message_bytes = 0;
  // Any accepted message counts as activity, whatever bytes it holds.
  v->last_key_ms = monotonic_ms();
  if (v->pty == nullptr) return 0;  // refused or ended: keys go nowhere
  v->in.append(static_cast<const char*>(in), len);
  // Keys beyond what the ballot has taken wait in the socket, not here.
  if (v->in.size() >= max && !v->ws_paused) {
    // callback_pty turns reading on again once the terminal has taken enough to bring in below
    // max.
    lws_rx_flow_control(wsi, 0);
    v->ws_paused = true;
  }
  lws_callback_on_writable(v->pty);
  return 0;
}

int on_ws_writeable(lws* wsi, Voter* v) {
  if (v->out_len > 0) {
    const std::size_t n = v->out_len;
    // The whole buffer goes as one binary message. libwebsockets holds back what the socket does
    // not take yet, so a smaller result means failure and not a partial send.
    if (lws_write(wsi, v->out + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
    v->out_len = 0;
    // The buffer is empty again, so a terminal paused for lack of room may be read once more.
    if (v->pty_paused && v->pty != nullptr) {
      lws_rx_flow_control(v->pty, 1);
      v->pty_paused = false;
    }
    // The close waits for another writeable callback, where out_len is 0, so the last bytes go out
    // ahead of the close frame.
    if (v->close_after_flush) lws_callback_on_writable(wsi);
    return 0;
  }
  if (v->close_after_flush) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  return 0;
}

int callback_ballot(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  Session* s = static_cast<Session*>(user);
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      return serve_http(wsi, s, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_WRITEABLE:
      return send_http_body(wsi, s);
    // Runs before the upgrade is accepted, and a nonzero return refuses it. No Voter exists yet,
    // so a refusal here is logged directly and does not count against the address limits.
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
      const std::string address = caller_address(wsi);
      std::snprintf(s->address, sizeof s->address, "%s", address.c_str());
      char uri[64] = "", origin[256] = "", host[256] = "";
      lws_hdr_copy(wsi, uri, sizeof uri, WSI_TOKEN_GET_URI);
      const bool has_origin = lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) > 0;
      const bool has_host = lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) > 0;
      const char* refusal = nullptr;
      if (std::strcmp(uri, WS_PATH) != 0)
        refusal = "refused: not the ballot's address";
      else if (!origin_allowed(has_origin ? origin : nullptr, has_host ? host : nullptr,
                               g.opt->settings.origins))
        refusal = "refused: origin not allowed";
      if (refusal == nullptr) return 0;
      const std::time_t now = std::time(nullptr);
      log_connection(address, now, now, refusal);
      return 1;
    }
    case LWS_CALLBACK_ESTABLISHED: {
      g.voters.emplace_back();
      Voter* v = &g.voters.back();
      // Linked before anything below can fail, so that the close callback finds the voter.
      s->voter = v;
      v->ws = wsi;
      v->address = s->address;
      v->started = std::time(nullptr);
      v->last_key_ms = monotonic_ms();
      if (g_stop) return -1;
      start_voter(v);
      return 0;
    }
    case LWS_CALLBACK_RECEIVE:
      return s->voter == nullptr ? -1 : on_ws_receive(wsi, s->voter, in, len);
    case LWS_CALLBACK_SERVER_WRITEABLE:
      return s->voter == nullptr ? -1 : on_ws_writeable(wsi, s->voter);
    case LWS_CALLBACK_CLOSED:
      if (s->voter != nullptr) connection_gone(s->voter);
      // connection_gone may have freed the voter, so the pointer must not outlive this call.
      s->voter = nullptr;
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

// The ballot's terminal said all it will: send what is left, then close.
void ballot_output_ended(Voter* v) {
  // From now on on_ws_receive drops keys, and the voter no longer waits for its terminal.
  v->pty = nullptr;
  if (v->outcome.empty()) v->ballot_done = true;
  if (v->ws != nullptr) {
    v->close_after_flush = true;
    want_ws_write(v);
  }
}

int callback_pty(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  Voter* v = static_cast<Voter*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (v == nullptr) return -1;
      // Must precede the read: with no room, read would be asked for 0 bytes and return 0, which
      // would pass for the end of the terminal.
      if (v->out_len == OUT_CAP) {
        lws_rx_flow_control(wsi, 0);
        v->pty_paused = true;
        return 0;
      }
      const ssize_t n =
          read(lws_get_socket_fd(wsi), v->out + LWS_PRE + v->out_len, OUT_CAP - v->out_len);
      if (n > 0) {
        // Nobody left to show it to, or only a last line: drained so the
        // ballot never blocks.
        if (v->ws == nullptr || v->close_after_flush) return 0;
        // Adding to out_len is what keeps the bytes. The return above skips it, so the next read
        // overwrites them.
        v->out_len += static_cast<std::size_t>(n);
        want_ws_write(v);
        return 0;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      return -1;  // EIO: the ballot has closed its terminal
    }
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
      if (v == nullptr || v->in.empty()) return 0;
      // The terminal is non-blocking and may take part of the keys: of 100 bytes with 60 taken, 40
      // stay in front and another writeable callback is requested.
      const ssize_t n = write(lws_get_socket_fd(wsi), v->in.data(), v->in.size());
      if (n < 0)
        return (errno == EAGAIN || errno == EINTR) ? (lws_callback_on_writable(wsi), 0) : -1;
      v->in.erase(0, static_cast<std::size_t>(n));
      if (!v->in.empty()) lws_callback_on_writable(wsi);
      if (v->ws_paused && v->ws != nullptr &&
          v->in.size() < static_cast<std::size_t>(g.opt->settings.max_message)) {
        lws_rx_flow_control(v->ws, 1);
        v->ws_paused = false;
      }
      return 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE:
      if (v != nullptr) {
        // Cleared before maybe_forget can free the voter, so that no later callback for this
        // terminal finds a stale pointer.
        lws_set_opaque_user_data(wsi, nullptr);
        ballot_output_ended(v);
        maybe_forget(v);
      }
      return 0;
    default:
      return 0;
  }
  (void)user;
  (void)in;
  (void)len;
}

// Every fifth of a second: reap ended ballots, push hung-up ones along
// from SIGHUP to SIGTERM to SIGKILL, end idle connections.
void on_tick(lws_sorted_usec_list_t*) {
  const std::time_t now = std::time(nullptr);
  const long long now_ms = monotonic_ms();
  for (auto it = g.voters.begin(); it != g.voters.end();) {
    // Steps on before the body runs, because maybe_forget may erase this voter's node; the other
    // nodes of a list stay valid.
    Voter* v = &*it++;
    if (v->pid > 0) {
      int status = 0;
      if (waitpid(v->pid, &status, WNOHANG) == v->pid) {
        // Once reaped, the number may be given to another process, so it must not be signalled
        // again.
        v->pid = -1;
        if (v->outcome.empty())
          v->outcome = WIFEXITED(status)
                           ? "ballot ended, status " + std::to_string(WEXITSTATUS(status))
                           : std::string("ballot killed by ") + strsignal(WTERMSIG(status));
        maybe_forget(v);
        continue;
      }
      // A ballot hung up at 10000 ms gets SIGTERM at the first tick from 12000 on. That restarts
      // its clock, and SIGKILL follows at the first tick at least 5000 ms later.
      if (v->kill_stage == Kill::HUP && now_ms - v->hangup_ms >= HANGUP_GRACE_MS)
        signal_ballot(v, Kill::TERM, SIGTERM);
      else if (v->kill_stage == Kill::TERM && now_ms - v->hangup_ms >= TERM_GRACE_MS)
        signal_ballot(v, Kill::KILL, SIGKILL);
    }
    // close_after_flush excludes voters already being sent off, so the idle line is queued once.
    if (v->ws != nullptr && v->pid > 0 && !v->close_after_flush &&
        now_ms - v->last_key_ms >= g.opt->settings.idle_timeout * 1000LL) {
      refuse(v, IDLE_LINE, "closed: idle");
      v->outcome = "closed: idle";
      // Moves kill_stage off NONE, so connection_gone does not send a second SIGHUP or restart the
      // grace period.
      signal_ballot(v, Kill::HUP, SIGHUP);
    }
  }
  address_prune(&g.limits, now);
  // A scheduled call fires once, so each tick has to book the next.
  lws_sul_schedule(g.context, 0, &g.tick, on_tick, TICK_US);
}

// The first entry also receives plain HTTP requests. The name "pty" must match the one start_voter
// passes when it adopts a terminal.
const lws_protocols PROTOCOLS[] = {
    {"ballot", callback_ballot, sizeof(Session), RX_CHUNK, 0, nullptr, 0},
    {"pty", callback_pty, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},  // the end of the list
};

// After the loop: every ballot still running is hung up and waited for.
void hang_up_all() {
  // The loop and its ticks have ended by now, so the reaping and the escalation of signals are
  // done here.
  for (Voter& v : g.voters)
    if (v.pid > 0) kill(v.pid, SIGHUP);
  const long long start = monotonic_ms();
  bool termed = false;
  for (;;) {
    bool left = false;
    for (Voter& v : g.voters) {
      if (v.pid <= 0) continue;
      if (waitpid(v.pid, nullptr, WNOHANG) == v.pid) {
        v.pid = -1;
        continue;
      }
      left = true;
      const long long waited = monotonic_ms() - start;
      // One clock serves all ballots here, so SIGKILL comes 2000 + 5000 = 7000 ms after the start.
      // It is repeated each round until the process is reaped.
      if (waited >= HANGUP_GRACE_MS + TERM_GRACE_MS)
        kill(v.pid, SIGKILL);
      else if (waited >= HANGUP_GRACE_MS && !termed)
        kill(v.pid, SIGTERM);
    }
    if (!left) break;
    if (monotonic_ms() - start >= HANGUP_GRACE_MS) termed = true;
    usleep(20000);
  }
}

}  // namespace

int run_bridge(const BridgeOptions& o) {
  // Keeps a pointer, so o must stay alive for as long as the bridge runs.
  g.opt = &o;
  g.limits.at_once = o.settings.max_per_address;
  g.limits.per_minute = o.settings.max_per_address_per_minute;
  // A write to a closed connection then returns an error instead of ending the bridge and every
  // voter's session.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  // Installed before the context exists, which is why the handler tests for null. A signal during
  // setup sets g_stop, and the service loop is then not entered.
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  lws_set_log_level(LLL_ERR, nullptr);
  lws_context_creation_info info{};
  info.port = o.port;
  info.iface = o.listen_address.c_str();
  info.protocols = PROTOCOLS;
  info.timeout_secs = 10;
  info.server_string = "ballot";
  info.max_http_header_data = 4096;
  g.context = lws_create_context(&info);
  if (g.context == nullptr) {
    log_bridge("cannot listen on " + o.listen_address + ":" + std::to_string(o.port));
    return 1;
  }
  // "default" is the name libwebsockets gives the vhost it makes from info. Adopted terminals are
  // attached to it.
  g.vhost = lws_get_vhost_by_name(g.context, "default");
  if (g.vhost == nullptr) {
    log_bridge("no listening vhost");
    lws_context_destroy(g.context);
    return 1;
  }
  // Asked for and not copied from o.port: with port 0 the system picks one, and the log should
  // show the real number.
  const int port = lws_get_vhost_listen_port(g.vhost);
  if (port <= 0) {
    log_bridge("cannot listen on " + o.listen_address + ":" + std::to_string(o.port));
    lws_context_destroy(g.context);
    return 1;
  }
  // A colon means an IPv6 address, bracketed in the log to keep it apart from the port.
  const bool v6 = o.listen_address.find(':') != std::string::npos;
  log_bridge("listening on " + (v6 ? "[" + o.listen_address + "]" : o.listen_address) + ":" +
             std::to_string(port));
  lws_sul_schedule(g.context, 0, &g.tick, on_tick, TICK_US);
  while (!g_stop)
    if (lws_service(g.context, 0) < 0) break;
  log_bridge("stopping: hanging up " + std::to_string(g.running) + " ballot(s)");
  for (Voter& v : g.voters)
    if (v.pid > 0) kill(v.pid, SIGHUP);
  // Closes the sockets and terminals, and their close callbacks run during this call. They still
  // use g.context's voters and limits, so the voters must not be cleared before it.
  lws_context_destroy(g.context);
  // A further stop signal must not reach lws_cancel_service with a destroyed context.
  g.context = nullptr;
  hang_up_all();
  // Voters still listed had a process left when their connection and terminal closed, so
  // maybe_forget has not logged them.
  for (Voter& v : g.voters)
    log_connection(v.address, v.started, v.ended ? v.ended : std::time(nullptr), v.outcome);
  g.voters.clear();
  return 0;
}
