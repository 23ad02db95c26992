#include "web/bridge.h"

#include <arpa/inet.h>
#include <ev.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <list>
#include <unordered_map>

#include "common/exit_status.h"
#include "console/terminal.h"
#include "web/address_limits.h"
#include "web/connection_caps.h"
#include "web/connection_log.h"
#include "web/ending.h"
#include "web/key_budget.h"
#include "web/page_assets.h"
#include "web/saved_ballot.h"

namespace {

constexpr std::size_t OUT_CAP = 16384;       // ballot output waiting for the browser
constexpr std::size_t RX_CHUNK = 4096;       // bytes libwebsockets hands over at once
constexpr std::size_t PTY_READ_MAX = 4096;   // a ballot's output read in one turn of the loop
constexpr int ACCEPTS_PER_TURN = 64;         // connections taken in one turn of the loop
constexpr long long HANGUP_GRACE_MS = 2000;  // SIGHUP, then SIGTERM after this ...
constexpr long long TERM_GRACE_MS = 5000;    // ... then SIGKILL after this
constexpr long long FAREWELL_MS = 1000;      // for the close frames when the bridge stops
constexpr lws_usec_t TICK_US = 200 * LWS_US_PER_MS;
constexpr lws_usec_t ACCEPT_PAUSE_US = 250 * LWS_US_PER_MS;  // out of descriptors
constexpr char WS_PATH[] = "/ballot";
constexpr unsigned HTTP_MISDIRECTED_REQUEST = 421;  // a Host not served here

// The last signal sent to a ballot on its way out. Stages advance in this order, and NONE means no
// hangup has begun.
enum class Kill { NONE, HUP, TERM, KILL };

struct Voter {
  lws* ws = nullptr;   // null once the connection is gone
  lws* pty = nullptr;  // the adopted pseudo-terminal; null once closed
  pid_t pid = -1;      // -1 when no ballot runs (never started or reaped)
  std::string address;
  std::time_t started = 0, ended = 0;        // wall clock, for the log
  long long last_key_ms = 0, hangup_ms = 0;  // monotonic, for the timeouts
  bool has_ending = false;
  Ending ending = Ending::HUNG_UP;
  std::string detail;        // after the log's word: a spool name, a status
  std::string receipt_code;  // of a received ballot
  bool peer_closed = false;  // the caller sent a close frame
  bool admitted = false;     // counted against its address
  bool counted = false;      // counted against max_voters
  bool close_after_flush = false;
  Kill kill_stage = Kill::NONE;
  bool pty_paused = false, ws_paused = false;
  KeyBudget budget;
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
  lws* listener = nullptr;
  std::list<Voter> voters;
  int running = 0;  // voters counted against max_voters
  AddressLimits limits;
  ConnectionCaps caps;
  std::unordered_map<lws*, std::string> peers;  // each accepted connection's address
  bool told_of_proxies = false;
  lws_sorted_usec_list_t tick{}, resume_accept{};
  // The event loop: libev's (epoll), whose cost per turn follows the
  // connections with something to do, not all of them as poll's does;
  // null when libwebsockets' libev plugin is missing and poll serves.
  struct ev_loop* loop = nullptr;
  ev_signal on_term{}, on_int{};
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

void on_stop_watcher(struct ev_loop* loop, ev_signal*, int) {
  g_stop = 1;
  ev_break(loop, EVBREAK_ALL);
}

// One turn of the loop, or all of them until a stop signal.
void serve_once() {
  if (g.loop != nullptr)
    ev_run(g.loop, EVRUN_ONCE);
  else
    lws_service(g.context, 0);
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
  char xff[256] = "";
  const bool forwarded = lws_hdr_copy(wsi, xff, sizeof xff, WSI_TOKEN_X_FORWARDED_FOR) > 0;
  const auto& proxies = g.opt->settings.trusted_proxies;
  if (std::find(proxies.begin(), proxies.end(), addr) == proxies.end()) {
    // A proxy not named: every caller behind it shares its limits.
    if (forwarded && !g.told_of_proxies) {
      g.told_of_proxies = true;
      log_bridge("X-Forwarded-For from " + addr +
                 ", which is not in trusted_proxies: if it is your reverse proxy, name it there, "
                 "or every caller behind it shares one address's limits");
    }
    return addr;
  }
  if (!forwarded) return addr;
  std::string last = xff;
  if (const std::size_t comma = last.rfind(','); comma != std::string::npos)
    last.erase(0, comma + 1);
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

// The first reason a ballot ended is the one told; only a ballot that was
// received overrides it (a caller may hang up just after the save).
void set_ending(Voter* v, Ending e, const std::string& detail = "") {
  if (v->has_ending && e != Ending::RECEIVED) return;
  v->has_ending = true;
  v->ending = e;
  v->detail = detail;
}

// Tells the page how it ended, once what the ballot said is sent.
void close_when_flushed(Voter* v) {
  v->close_after_flush = true;
  want_ws_write(v);
}

// Shows one line and ends the connection once it is sent. On the bottom
// row, where it scrolls nothing away.
void refuse(Voter* v, const char* line, Ending e) {
  const std::string text = std::string("\x1b[0m\x1b[25;1H\x1b[2K ") + line;
  const std::size_t n = std::min(text.size(), OUT_CAP - v->out_len);
  std::memcpy(v->out + LWS_PRE + v->out_len, text.data(), n);
  v->out_len += n;
  set_ending(v, e);
  close_when_flushed(v);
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

std::string log_outcome(const Voter* v) {
  const std::string word = ending_text(v->ending).log;
  return v->detail.empty() ? word : word + " " + v->detail;
}

// The ballot is done with once its connection, its terminal and its
// process are all gone; only then is the line logged and the slot freed.
void maybe_forget(Voter* v) {
  if (v->ws != nullptr || v->pty != nullptr || v->pid > 0) return;
  log_connection(v->address, v->started, v->ended ? v->ended : std::time(nullptr), log_outcome(v));
  if (v->admitted) address_release(&g.limits, v->address);
  if (v->counted) --g.running;
  g.voters.remove_if([v](const Voter& x) { return &x == v; });
}

// How the ballot's own end reads, from its status and the spool.
void ballot_exited(Voter* v, int status) {
  if (SavedBallot saved; (!WIFEXITED(status) || WEXITSTATUS(status) == EXIT_BALLOT_DONE) &&
                         find_saved_ballot(g.opt->launch.ballots_dir, v->pid, v->started, &saved)) {
    set_ending(v, Ending::RECEIVED, saved.name);
    v->receipt_code = saved.receipt_code;
  } else if (!WIFEXITED(status)) {
    set_ending(v, Ending::FAILED, std::string("(killed by ") + strsignal(WTERMSIG(status)) + ")");
  } else {
    const int code = WEXITSTATUS(status);
    const struct {
      int status;
      Ending ending;
    } BY_STATUS[] = {
        {EXIT_BALLOT_DONE, Ending::LEFT},
        {EXIT_BALLOT_NOT_WRITTEN, Ending::NOT_SAVED},
        {EXIT_BALLOT_BOX_BUSY, Ending::BUSY},
        {EXIT_SETTINGS_ERROR, Ending::NOT_STARTED},
        {EXIT_UNREADABLE_FILE, Ending::NOT_STARTED},
        {EXIT_USAGE_ERROR, Ending::NOT_STARTED},
        {EXIT_NO_TERMINAL, Ending::NOT_STARTED},
        {127, Ending::NOT_STARTED},  // exec failed
        {EXIT_VOTE_KEY_REFUSED, Ending::KEY_REFUSED},
    };
    Ending e = Ending::FAILED;
    for (const auto& row : BY_STATUS)
      if (row.status == code) e = row.ending;
    // The status says more only where the ending alone does not.
    const bool plain = e == Ending::LEFT || e == Ending::BUSY || e == Ending::KEY_REFUSED;
    set_ending(v, e, plain ? "" : "(status " + std::to_string(code) + ")");
  }
  v->pid = -1;
  if (v->ws != nullptr) close_when_flushed(v);
}

// Reaps the ballot if it has ended; true when it had. A ballot already
// reaped elsewhere (ECHILD) is as good as ended: its number may belong to
// another process by now, which must never get the hang-up's signals. Its
// status is lost, so it counts as a plain end: received if it saved.
bool reap(Voter* v) {
  if (v->pid <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(v->pid, &status, WNOHANG);
  if (r == 0 || (r < 0 && errno != ECHILD)) return false;
  ballot_exited(v, r == v->pid ? status : 0);
  return true;
}

void start_voter(Voter* v) {
  const WebSettings& s = g.opt->settings;
  const std::time_t now = std::time(nullptr);
  switch (address_admit(&g.limits, v->address, now)) {
    case Admission::ADMITTED:
      v->admitted = true;
      break;
    case Admission::TOO_MANY_AT_ONCE:
      return refuse(v, TOO_MANY_AT_ONCE_LINE, Ending::TOO_MANY_AT_ONCE);
    case Admission::TOO_MANY_PER_MINUTE:
      return refuse(v, TOO_MANY_PER_MINUTE_LINE, Ending::TOO_MANY_PER_MINUTE);
    case Admission::TOO_MANY_ADDRESSES:
      return refuse(v, BUSY_LINE, Ending::TOO_MANY_ADDRESSES);
  }
  if (g.running >= s.max_voters) return refuse(v, BUSY_LINE, Ending::BUSY);
  BallotChild child;
  std::string error;
  if (!start_ballot_process(g.opt->launch, v->address, &child, &error)) {
    log_repeated("ballot-start", "cannot start a ballot: " + error, monotonic_ms());
    return refuse(v, START_FAILED_LINE, Ending::NOT_STARTED);
  }
  v->pid = child.pid;
  v->counted = true;
  ++g.running;
  lws_sock_file_fd_type fd;
  fd.filefd = child.master;
  v->pty = lws_adopt_descriptor_vhost(g.vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "pty", nullptr);
  if (v->pty == nullptr) {
    close(child.master);
    signal_ballot(v, Kill::HUP, SIGHUP);
    set_ending(v, Ending::NOT_STARTED, "(terminal not adopted)");
    return refuse(v, START_FAILED_LINE, Ending::NOT_STARTED);
  }
  lws_set_opaque_user_data(v->pty, v);
}

// What closed a connection that the bridge did not close itself: the
// caller (a close frame, or the connection cut), or a protocol error that
// libwebsockets answered with its close frame.
void read_close(lws* wsi, Voter* v) {
  if (v->peer_closed || lws_get_close_length(wsi) < 2) return set_ending(v, Ending::HUNG_UP);
  const unsigned char* p = lws_get_close_payload(wsi);
  const int code = p[0] << 8 | p[1];
  std::string why;
  for (int i = 2; i < lws_get_close_length(wsi) && i < 40; ++i)
    why += std::isprint(p[i]) ? static_cast<char>(p[i]) : '?';
  std::string detail = "(";
  detail += std::to_string(code);
  if (!why.empty()) detail.append(" ").append(why);
  detail += ")";
  set_ending(v, Ending::PROTOCOL_ERROR, detail);
}

// The connection is gone: hang the ballot up, keep draining its terminal
// until it ends.
void connection_gone(lws* wsi, Voter* v) {
  v->ws = nullptr;
  v->ended = std::time(nullptr);
  if (g_stop) set_ending(v, Ending::STOPPED);
  read_close(wsi, v);
  // Unreaped, the pid is still ours, so a ballot on its way out is safe
  // to signal.
  if (v->pid > 0 && v->kill_stage == Kill::NONE) signal_ballot(v, Kill::HUP, SIGHUP);
  maybe_forget(v);
}

bool host_ok(lws* wsi) {
  char host[256] = "";
  const bool has_host = lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) > 0;
  return host_allowed(has_host ? host : nullptr, g.opt->settings.origins, g.opt->listen);
}

void log_refusal(const std::string& address, const char* outcome) {
  const std::time_t now = std::time(nullptr);
  log_connection(address, now, now, outcome);
}

int serve_http(lws* wsi, Session* s, const char* uri) {
  if (!host_ok(wsi)) {
    log_refusal(caller_address(wsi), "refused (host not served here)");
    lws_return_http_status(wsi, HTTP_MISDIRECTED_REQUEST, nullptr);
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }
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

// Closes for a fault of the caller's own, with the status RFC 6455 gives it.
int protocol_error(lws* wsi, Voter* v, lws_close_status status, const char* what) {
  set_ending(v, Ending::PROTOCOL_ERROR, std::string("(") + what + ")");
  const std::string reason = ending_message(Ending::PROTOCOL_ERROR, "");
  lws_close_reason(wsi, status, reinterpret_cast<unsigned char*>(const_cast<char*>(reason.data())),
                   reason.size());
  return -1;
}

int on_ws_receive(lws* wsi, Voter* v, const void* in, std::size_t len) {
  const std::size_t max = static_cast<std::size_t>(g.opt->settings.max_message);
  v->message_bytes += len;
  if (v->message_bytes + lws_remaining_packet_payload(wsi) > max)
    return protocol_error(wsi, v, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, "message too large");
  if (!lws_frame_is_binary(wsi))
    return protocol_error(wsi, v, LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE, "text, not keys");
  if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) v->message_bytes = 0;
  const long long now = monotonic_ms();
  v->last_key_ms = now;
  if (v->pty == nullptr || v->close_after_flush) return 0;  // refused or ended: keys go nowhere
  const char* keys = static_cast<const char*>(in);
  v->in.append(keys,
               key_budget_take(&v->budget, g.opt->settings.max_keys_per_second, keys, len, now));
  // Keys beyond what the ballot has taken wait in the socket, not here.
  if (v->in.size() >= max && !v->ws_paused) {
    lws_rx_flow_control(wsi, 0);
    v->ws_paused = true;
  }
  if (!v->in.empty()) lws_callback_on_writable(v->pty);
  return 0;
}

int on_ws_writeable(lws* wsi, Voter* v) {
  if (v->out_len > 0) {
    const std::size_t n = v->out_len;
    if (lws_write(wsi, v->out + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
    v->out_len = 0;
    if (v->pty_paused && v->pty != nullptr) {
      lws_rx_flow_control(v->pty, 1);
      v->pty_paused = false;
    }
    if (v->close_after_flush) lws_callback_on_writable(wsi);
    return 0;
  }
  if (v->close_after_flush) {
    std::string reason = ending_message(v->ending, v->receipt_code);
    lws_close_reason(wsi, static_cast<lws_close_status>(ending_text(v->ending).close_code),
                     reinterpret_cast<unsigned char*>(reason.data()), reason.size());
    return -1;
  }
  return 0;
}

const char* ws_refusal(lws* wsi) {
  char uri[64] = "", origin[256] = "", host[256] = "";
  lws_hdr_copy(wsi, uri, sizeof uri, WSI_TOKEN_GET_URI);
  const bool has_origin = lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) > 0;
  const bool has_host = lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) > 0;
  if (std::strcmp(uri, WS_PATH) != 0) return "refused (not the ballot's address)";
  if (!host_ok(wsi)) return "refused (host not served here)";
  if (!origin_allowed(has_origin ? origin : nullptr, has_host ? host : nullptr,
                      g.opt->settings.origins))
    return "refused (origin not allowed)";
  return nullptr;
}

int callback_ballot(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  Session* s = static_cast<Session*>(user);
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      return serve_http(wsi, s, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_WRITEABLE:
      return send_http_body(wsi, s);
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
      const std::string address = caller_address(wsi);
      std::snprintf(s->address, sizeof s->address, "%s", address.c_str());
      const char* refusal = ws_refusal(wsi);
      if (refusal == nullptr) return 0;
      log_refusal(address, refusal);
      return 1;
    }
    case LWS_CALLBACK_ESTABLISHED: {
      g.voters.emplace_back();
      Voter* v = &g.voters.back();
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
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
      if (s->voter != nullptr) s->voter->peer_closed = true;
      return 0;
    case LWS_CALLBACK_CLOSED:
      if (s->voter != nullptr) connection_gone(wsi, s->voter);
      s->voter = nullptr;
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      // Every connection's end, the page's and the WebSocket's alike.
      if (const auto it = g.peers.find(wsi); it != g.peers.end()) {
        connection_release(&g.caps, it->second);
        g.peers.erase(it);
      }
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

int callback_pty(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  Voter* v = static_cast<Voter*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (v == nullptr) return -1;
      if (v->out_len == OUT_CAP) {
        lws_rx_flow_control(wsi, 0);
        v->pty_paused = true;
        return 0;
      }
      // A turn's share: one ballot's burst of output waits its turn.
      const ssize_t n = read(lws_get_socket_fd(wsi), v->out + LWS_PRE + v->out_len,
                             std::min(PTY_READ_MAX, OUT_CAP - v->out_len));
      if (n > 0) {
        // Nobody left to show it to, or only a last line: drained so the
        // ballot never blocks.
        if (v->ws == nullptr || v->close_after_flush) return 0;
        v->out_len += static_cast<std::size_t>(n);
        want_ws_write(v);
        return 0;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      return -1;  // EIO: the ballot has closed its terminal
    }
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
      if (v == nullptr || v->in.empty()) return 0;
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
        // The terminal said all it will; the page is told how it ended
        // once the ballot's status is in (at once, or on the next tick).
        lws_set_opaque_user_data(wsi, nullptr);
        v->pty = nullptr;
        reap(v);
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

void resume_accepting(lws_sorted_usec_list_t*) {
  if (g.listener != nullptr) lws_rx_flow_control(g.listener, 1);
}

// Takes the waiting connections, each counted against the caps before
// libwebsockets sees it; past them a connection is closed at once.
void accept_connections() {
  const long long now = monotonic_ms();
  for (int i = 0; i < ACCEPTS_PER_TURN; ++i) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int fd = accept4(g.opt->listen_fd, reinterpret_cast<sockaddr*>(&ss), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The waiting connection stays readable: polling on would spin.
        lws_rx_flow_control(g.listener, 0);
        lws_sul_schedule(g.context, 0, &g.resume_accept, resume_accepting, ACCEPT_PAUSE_US);
        log_repeated("accept",
                     std::string("cannot accept a connection (") + std::strerror(errno) +
                         "): pausing a quarter of a second",
                     now);
      }
      return;
    }
    char text[INET6_ADDRSTRLEN] = "";
    if (ss.ss_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, text, sizeof text);
    else
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
    const std::string address = plain_address(text);
    const Accept a = connection_admit(&g.caps, address);
    if (a != Accept::TAKEN) {
      close(fd);
      const bool all = a == Accept::TOO_MANY;
      log_repeated(
          all ? "cap" : "cap " + address,
          "connection " + address + " refused (" +
              (all ? std::to_string(g.caps.total) + " connections open)"
                   : std::to_string(g.caps.per_address) + " connections open from the address)"),
          now);
      continue;
    }
    lws* wsi = lws_adopt_socket_vhost(g.vhost, fd);
    if (wsi == nullptr) {  // libwebsockets closed it
      connection_release(&g.caps, address);
      log_repeated("adopt", "connection " + address + " dropped: not taken by libwebsockets", now);
      continue;
    }
    g.peers[wsi] = address;
  }
}

int callback_listen(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  if (reason == LWS_CALLBACK_RAW_RX_FILE) accept_connections();
  (void)wsi;
  (void)user;
  (void)in;
  (void)len;
  return 0;
}

// Every fifth of a second: reap ended ballots, push hung-up ones along
// from SIGHUP to SIGTERM to SIGKILL, end idle connections.
void on_tick(lws_sorted_usec_list_t*) {
  const std::time_t now = std::time(nullptr);
  const long long now_ms = monotonic_ms();
  for (auto it = g.voters.begin(); it != g.voters.end();) {
    Voter* v = &*it++;
    if (reap(v)) {
      maybe_forget(v);
      continue;
    }
    if (v->pid > 0) {
      if (v->kill_stage == Kill::HUP && now_ms - v->hangup_ms >= HANGUP_GRACE_MS)
        signal_ballot(v, Kill::TERM, SIGTERM);
      else if (v->kill_stage == Kill::TERM && now_ms - v->hangup_ms >= TERM_GRACE_MS)
        signal_ballot(v, Kill::KILL, SIGKILL);
    }
    if (v->ws != nullptr && v->pid > 0 && !v->close_after_flush &&
        now_ms - v->last_key_ms >= g.opt->settings.idle_timeout * 1000LL) {
      refuse(v, IDLE_LINE, Ending::IDLE);
      signal_ballot(v, Kill::HUP, SIGHUP);
    }
  }
  address_prune(&g.limits, now);
  log_repeated_flush(now_ms);
  lws_sul_schedule(g.context, 0, &g.tick, on_tick, TICK_US);
}

const lws_protocols PROTOCOLS[] = {
    {"ballot", callback_ballot, sizeof(Session), RX_CHUNK, 0, nullptr, 0},
    {"pty", callback_pty, 0, 0, 0, nullptr, 0},
    {"listen", callback_listen, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},  // the end of the list
};

// libwebsockets' own complaints, which a flood can make by the thousand.
void on_lws_log(int level, const char* line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  log_repeated("lws " + text.substr(0, 48), "libwebsockets: " + text, monotonic_ms());
  (void)level;
}

// Before the loop ends: every page still open is told the ballot box shut.
void say_farewell() {
  for (Voter& v : g.voters)
    if (v.ws != nullptr && !v.close_after_flush) {
      set_ending(&v, Ending::STOPPED);
      close_when_flushed(&v);
    }
  const long long start = monotonic_ms();
  while (
      monotonic_ms() - start < FAREWELL_MS &&
      std::any_of(g.voters.begin(), g.voters.end(), [](const Voter& v) { return v.ws != nullptr; }))
    serve_once();
}

// After the loop: every ballot still running is hung up and waited for.
void hang_up_all() {
  for (Voter& v : g.voters)
    if (v.pid > 0) kill(v.pid, SIGHUP);
  const long long start = monotonic_ms();
  bool termed = false;
  for (;;) {
    bool left = false;
    for (Voter& v : g.voters) {
      if (v.pid <= 0) continue;
      if (const pid_t r = waitpid(v.pid, nullptr, WNOHANG); r == v.pid || r < 0) {
        v.pid = -1;
        continue;
      }
      left = true;
      const long long waited = monotonic_ms() - start;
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

std::string shown_listen(const ListenPlace& l, int port) {
  const bool v6 = l.address.find(':') != std::string::npos;
  return (v6 ? "[" + l.address + "]" : l.address) + ":" + std::to_string(port);
}

}  // namespace

int run_bridge(const BridgeOptions& o) {
  g.opt = &o;
  g.limits.at_once = o.settings.max_per_address;
  g.limits.per_minute = o.settings.max_per_address_per_minute;
  g.caps.total = o.settings.max_connections;
  g.caps.per_address = o.settings.max_connections_per_address;
  g.caps.exempt = o.settings.trusted_proxies;
  signal(SIGPIPE, SIG_IGN);

  lws_set_log_level(LLL_ERR, on_lws_log);
  lws_context_creation_info info{};
  // The bridge accepts its connections itself, to count them first.
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = PROTOCOLS;
  info.timeout_secs = 10;
  info.server_string = "ballot";
  info.max_http_header_data = 4096;
  // A loop of its own: libev's default one reaps every child itself, and
  // the bridge reads each ballot's status.
  g.loop = ev_loop_new(EVFLAG_AUTO);
  if (g.loop != nullptr) {
    info.options |= LWS_SERVER_OPTION_LIBEV;
    info.foreign_loops = reinterpret_cast<void**>(&g.loop);
    g.context = lws_create_context(&info);
    if (g.context == nullptr) {
      log_bridge("libwebsockets without its libev plugin: serving with poll");
      info.options &= ~static_cast<uint64_t>(LWS_SERVER_OPTION_LIBEV);
      info.foreign_loops = nullptr;
      g.loop = nullptr;
    }
  }
  if (g.loop != nullptr) {
    ev_signal_init(&g.on_term, on_stop_watcher, SIGTERM);
    ev_signal_init(&g.on_int, on_stop_watcher, SIGINT);
    ev_signal_start(g.loop, &g.on_term);
    ev_signal_start(g.loop, &g.on_int);
  } else {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    g.context = lws_create_context(&info);
  }
  g.vhost = g.context != nullptr ? lws_get_vhost_by_name(g.context, "default") : nullptr;
  if (g.vhost == nullptr) {
    log_bridge("serve: libwebsockets did not start");
    if (g.context != nullptr) lws_context_destroy(g.context);
    return 1;
  }
  lws_sock_file_fd_type fd;
  fd.filefd = o.listen_fd;
  g.listener = lws_adopt_descriptor_vhost(g.vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "listen", nullptr);
  if (g.listener == nullptr) {
    log_bridge("serve: libwebsockets did not take the listening socket");
    lws_context_destroy(g.context);
    return 1;
  }
  log_bridge("descriptor limit " + std::to_string(o.descriptor_limit) + ": up to " +
             std::to_string(o.settings.max_connections) + " connections, " +
             std::to_string(o.settings.max_connections_per_address) + " from one address, " +
             std::to_string(o.settings.max_voters) + " ballots");
  log_bridge("listening on " + shown_listen(o.listen, o.listen.port));
  lws_sul_schedule(g.context, 0, &g.tick, on_tick, TICK_US);
  if (g.loop != nullptr)
    ev_run(g.loop, 0);
  else
    while (!g_stop)
      if (lws_service(g.context, 0) < 0) break;
  log_bridge("stopping: hanging up " + std::to_string(g.running) + " ballot(s)");
  lws_rx_flow_control(g.listener, 0);
  say_farewell();
  for (Voter& v : g.voters)
    if (v.pid > 0) kill(v.pid, SIGHUP);
  lws_context_destroy(g.context);
  g.context = nullptr;
  if (g.loop != nullptr) ev_loop_destroy(g.loop);
  g.loop = nullptr;
  hang_up_all();
  for (Voter& v : g.voters) {
    set_ending(&v, Ending::STOPPED);
    log_connection(v.address, v.started, v.ended ? v.ended : std::time(nullptr), log_outcome(&v));
  }
  g.voters.clear();
  log_repeated_flush(monotonic_ms() + 1000000);
  return 0;
}
