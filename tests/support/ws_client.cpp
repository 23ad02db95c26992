/*
 * Speaks the client's side of a WebSocket over a plain loopback socket. ws_connect does the HTTP
 * upgrade on a blocking socket and then makes it non-blocking, ws_send masks and writes one
 * message, and ws_pump gathers bytes into c->pending, from which parse_frames takes the whole
 * frames and updates the WsClient's other fields. Pongs and the answer to a close frame are
 * written from inside that parsing, so a ping waits until the next ws_pump.
 */
#include "tests/support/ws_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

enum Opcode { CONT = 0, TEXT = 1, BINARY = 2, CLOSE = 8, PING = 9, PONG = 10 };

// Sends all the bytes, however the socket splits them. A full socket buffer is waited out in poll,
// up to 5 seconds for each wait, so false can follow a partial write. MSG_NOSIGNAL makes a write
// to a hung-up server an error instead of a SIGPIPE, which by default would end the process.
bool write_all(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Builds one unfragmented, masked frame. The length takes the shortest of three forms: 5 fits in
// the second byte, 300 is written as 126 and then 0x01 0x2C, and 65536 or more as 127 and then
// eight bytes, high byte first.
std::string frame(int opcode, std::string_view payload) {
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  const std::size_t n = payload.size();
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i)
      f += static_cast<char>((static_cast<unsigned long long>(n) >> (8 * i)) & 0xFF);
  }
  // A fixed mask gives the same bytes each run. The server undoes it with the same XOR: 'x' (0x78)
  // goes out as 0x78 ^ 0x37 = 0x4F.
  const unsigned char mask[4] = {0x37, 0xA1, 0x5C, 0xE2};
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

// Takes whole frames off the front of c->pending.
void parse_frames(WsClient* c) {
  for (;;) {
    const std::string& p = c->pending;
    if (p.size() < 2) return;
    const int opcode = p[0] & 0x0F;
    std::size_t len = static_cast<unsigned char>(p[1]) & 0x7F, at = 2;
    if (len == 126) {
      if (p.size() < 4) return;
      len = (static_cast<std::size_t>(static_cast<unsigned char>(p[2])) << 8) |
            static_cast<unsigned char>(p[3]);
      at = 4;
    } else if (len == 127) {
      if (p.size() < 10) return;
      len = 0;
      for (int i = 2; i < 10; ++i) len = (len << 8) | static_cast<unsigned char>(p[i]);
      at = 10;
    }
    // A frame still short of its payload stays in pending, header included, and is parsed afresh
    // after the next read.
    if (p.size() < at + len) return;
    const std::string payload = p.substr(at, len);
    c->pending.erase(0, at + len);
    // The final-fragment bit is not looked at: fragments "ab" and "c" simply add up to "abc" in
    // received.
    if (opcode == TEXT || opcode == BINARY || opcode == CONT) {
      c->received += payload;
    } else if (opcode == PING) {
      write_all(c->fd, frame(PONG, payload));
    } else if (opcode == CLOSE) {
      c->closed = true;
      // A status of 1000 arrives as 0x03 0xE8, and 3 * 256 + 232 = 1000. A close frame without a
      // status leaves close_code at 0.
      if (payload.size() >= 2)
        c->close_code =
            (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
      if (payload.size() > 2) c->close_reason = payload.substr(2);
      write_all(c->fd, frame(CLOSE, payload.substr(0, 2)));
    }
  }
}

}  // namespace

WsClient::~WsClient() { ws_drop(this); }

bool ws_connect(WsClient* c, int port, const std::vector<std::string>& headers, const char* path) {
  c->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (c->fd < 0 || connect(c->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  const int one = 1;
  setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string req = std::string("GET ") + path +
                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                    "Sec-WebSocket-Protocol: ballot\r\n";
  for (const std::string& h : headers) req += h + "\r\n";
  req += "\r\n";
  if (!write_all(c->fd, req)) return false;
  // The reply's head, byte by byte up to the blank line, so no frame
  // after it is swallowed.
  std::string head;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{c->fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > until || poll(&p, 1, 100) < 0) break;
    char ch;
    if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
    if (recv(c->fd, &ch, 1, 0) != 1) break;
    head += ch;
  }
  // "HTTP/1.1 " is nine characters, so the three after it are the status code.
  c->status = head.size() > 12 ? head.substr(9, 3) : "";
  fcntl(c->fd, F_SETFL, fcntl(c->fd, F_GETFL) | O_NONBLOCK);
  if (c->status != "101") c->closed = true;
  return c->status == "101";
}

bool ws_send(WsClient* c, std::string_view payload) {
  return c->fd >= 0 && write_all(c->fd, frame(BINARY, payload));
}

long ws_pump(WsClient* c, int ms) {
  if (c->fd < 0) return 0;
  long total = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          until - std::chrono::steady_clock::now())
                                          .count());
    pollfd p{c->fd, POLLIN, 0};
    // Waits only for the first bytes. Once something has come the timeout is 0, so the loop drains
    // what is there and returns without using up the rest of ms.
    if (poll(&p, 1, total > 0 ? 0 : std::max(left, 0)) <= 0) break;
    char buf[16384];
    const ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n > 0) {
      c->pending.append(buf, static_cast<std::size_t>(n));
      total += n;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    c->closed = true;  // the server hung up
    break;
  }
  parse_frames(c);
  return total;
}

void ws_drop(WsClient* c) {
  if (c->fd >= 0) close(c->fd);
  c->fd = -1;
}
