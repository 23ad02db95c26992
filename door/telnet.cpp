#include "door/telnet.h"

using namespace telnet;

void telnet_receiver_init(TelnetReceiver* r) {
  r->phase = TELNET_DATA;
  r->verb = 0;
  r->enter.after_cr = false;
}

namespace {

// What the door answers to a request: it is never willing, so a WILL or a
// DO is refused, and a WONT or DONT, which agrees with it, gets no answer
// (answering those would start a loop of refusals).
unsigned char refusal_of(unsigned char verb) {
  if (verb == WILL) return DONT;
  if (verb == DO) return WONT;
  return 0;
}

}  // namespace

void telnet_receive(TelnetReceiver* r, const unsigned char* in, std::size_t n, unsigned char* data,
                    std::size_t* data_n, unsigned char* reply, std::size_t* reply_n) {
  std::size_t d = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = in[i];
    switch (r->phase) {
      case TELNET_DATA:
        if (b == IAC) {
          r->phase = TELNET_COMMAND;
        } else if (enter_fold_keep(&r->enter, b)) {
          data[d++] = b;
        }
        break;
      case TELNET_COMMAND:
        if (b == IAC) {
          // IAC IAC is a 0xFF the caller typed.
          r->phase = TELNET_DATA;
          if (enter_fold_keep(&r->enter, b)) data[d++] = b;
        } else if (b >= WILL && b <= DONT) {
          r->verb = b;
          r->phase = TELNET_OPTION;
        } else if (b == SB) {
          r->phase = TELNET_SUB;
        } else {
          // NOP, GA, AYT and the rest carry nothing for the door.
          r->phase = TELNET_DATA;
        }
        break;
      case TELNET_OPTION:
        if (const unsigned char no = refusal_of(r->verb)) {
          reply[k++] = IAC;
          reply[k++] = no;
          reply[k++] = b;
        }
        r->phase = TELNET_DATA;
        break;
      case TELNET_SUB:
        if (b == IAC) r->phase = TELNET_SUB_IAC;
        break;
      case TELNET_SUB_IAC:
        r->phase = b == SE ? TELNET_DATA : TELNET_SUB;
        break;
    }
  }
  *data_n = d;
  *reply_n = k;
}

std::size_t telnet_plain_run(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == IAC) return i;
    if (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')) return i;
  }
  return n;
}

void telnet_escaped(unsigned char b, unsigned char pair[2]) {
  pair[0] = b;
  pair[1] = b == IAC ? IAC : '\0';
}
