#include "door/transport.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "door/enter_key.h"
#include "door/telnet.h"

namespace {

TelnetReceiver receiver;
EnterFold stream_enter;

constexpr std::size_t RAW_READ = 256;

// Replies and escaped pairs are a few bytes: wait for room, then write
// them whole. A connection that takes nothing for a second is given up;
// the next read finds it gone.
bool send_whole(int fd, const unsigned char* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    struct pollfd room = {fd, POLLOUT, 0};
    const int ready = poll(&room, 1, 1000);
    if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
    const ssize_t w = write(fd, p + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
  }
  return true;
}

// The caller's typed bytes, negotiation taken out and refused. Bytes that
// were all negotiation read as "nothing yet".
ssize_t telnet_read(int fd, void* bytes, std::size_t size) {
  unsigned char raw[RAW_READ];
  const ssize_t n = read(fd, raw, std::min(size, sizeof raw));
  if (n <= 0) return n;
  unsigned char reply[RAW_READ + 2];
  std::size_t data_n = 0;
  std::size_t reply_n = 0;
  telnet_receive(&receiver, raw, static_cast<std::size_t>(n), static_cast<unsigned char*>(bytes),
                 &data_n, reply, &reply_n);
  if (reply_n > 0) send_whole(fd, reply, reply_n);
  if (data_n == 0) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(data_n);
}

// Sends the longest plain run at once; a byte that telnet must escape goes
// out as its pair, whole, and counts as the one byte it stands for.
ssize_t telnet_write(int fd, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  const std::size_t plain = telnet_plain_run(p, size);
  if (plain > 0) return write(fd, p, plain);
  unsigned char pair[2];
  telnet_escaped(p[0], pair);
  return send_whole(fd, pair, 2) ? 1 : -1;
}

// Standard I/O without a terminal: a board relaying its caller's line
// endings, CR LF or CR NUL for Enter.
ssize_t stream_read(int fd, void* bytes, std::size_t size) {
  const ssize_t n = read(fd, bytes, size);
  if (n <= 0) return n;
  auto* b = static_cast<unsigned char*>(bytes);
  std::size_t kept = 0;
  for (ssize_t i = 0; i < n; ++i)
    if (enter_fold_keep(&stream_enter, b[i])) b[kept++] = b[i];
  if (kept == 0) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(kept);
}

}  // namespace

bool is_open_socket(long fd) {
  if (fd < 0 || fd > INT_MAX) return false;
  struct stat st;
  return fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

DoorTransport door_transport(const DropFile* drop) {
  if (drop->kind == DROP_DOOR32 && drop->comm_type == COMM_TELNET && is_open_socket(drop->handle))
    return DOOR_SOCKET;
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? DOOR_TERMINAL : DOOR_PIPES;
}

TerminalOptions door_terminal_options(DoorTransport t, const DropFile* drop) {
  TerminalOptions link = terminal_default_options();
  link.door_run = true;
  link.no_terminal = t != DOOR_TERMINAL;
  if (t == DOOR_SOCKET) {
    const int fd = static_cast<int>(drop->handle);
    telnet_receiver_init(&receiver);
    link.in_fd = fd;
    link.out_fd = fd;
    link.receive = telnet_read;
    link.send = telnet_write;
  } else if (t == DOOR_PIPES) {
    stream_enter.after_cr = false;
    link.receive = stream_read;
  }
  return link;
}
