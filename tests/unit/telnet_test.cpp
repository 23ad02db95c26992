/*
 * Checks both directions of the Telnet byte stream. Incoming chunks pass through one
 * TelnetReceiver, which separates typed data from negotiation and writes the refusals to send
 * back; its state has to survive from call to call, because a read may end in the middle of a
 * command. Outgoing text is split into plain runs and bytes that must be sent as a pair.
 */
#include "door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string IAC = "\xff";
const std::string WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa",
                  SE = "\xf0";
const std::string ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";
// The length is given because the constructor would otherwise stop at the zero byte and make an
// empty string.
const std::string NUL("\0", 1);

struct Received {
  std::string data, reply;
};

// Feeds the chunks one call each, as reads would deliver them.
Received receive(const std::vector<std::string>& chunks) {
  TelnetReceiver r;
  telnet_receiver_init(&r);
  Received out;
  for (const std::string& c : chunks) {
    // One byte more than the limits checked below, which also keeps data() usable for an empty
    // chunk.
    std::vector<unsigned char> data(c.size() + 1), reply(c.size() + 3);
    std::size_t dn = 0, rn = 0;
    telnet_receive(&r, reinterpret_cast<const unsigned char*>(c.data()), c.size(), data.data(), &dn,
                   reply.data(), &rn);
    EXPECT_LE(dn, c.size());
    // A reply can be longer than its chunk when the request began in an earlier one: after IAC and
    // WILL, a single option byte completes a three-byte refusal, 1 + 2.
    EXPECT_LE(rn, c.size() + 2);
    out.data.append(reinterpret_cast<char*>(data.data()), dn);
    out.reply.append(reinterpret_cast<char*>(reply.data()), rn);
  }
  return out;
}

TEST(Telnet, TakesNegotiationOutOfTheTypedBytesAndRefusesEveryRequest) {
  // The expected data and reply are totals over the chunks of a case. WONT and DONT get no answer,
  // since replying to a refusal could start an endless exchange.
  const struct {
    const char* what;
    std::vector<std::string> chunks;
    std::string data, reply;
  } cases[] = {
      {"plain text", {"joe"}, "joe", ""},
      {"0xFF typed as data",
       {"a" + IAC + IAC + "b"},
       "a\xff"
       "b",
       ""},
      {"WILL is refused with DONT", {IAC + WILL + ECHO + "x"}, "x", IAC + DONT + ECHO},
      {"DO is refused with WONT", {IAC + DO + SGA}, "", IAC + WONT + SGA},
      {"WONT and DONT agree already", {IAC + WONT + ECHO + IAC + DONT + NAWS}, "", ""},
      {"every request answered",
       {IAC + DO + TTYPE + IAC + WILL + NAWS + IAC + DO + ECHO},
       "",
       IAC + WONT + TTYPE + IAC + DONT + NAWS + IAC + WONT + ECHO},
      {"subnegotiation dropped, IAC IAC inside it too",
       {"a" + IAC + SB + NAWS + NUL + "P" + IAC + IAC + "\x19" + IAC + SE + "b"},
       "ab",
       ""},
      {"other commands dropped",
       {"a" + IAC + "\xf1" + IAC + "\xf6" + IAC + "\xf9" + "b"},
       "ab",
       ""},
      {"CR NUL is one Enter", {"a\r" + NUL + "b"}, "a\rb", ""},
      {"CR LF is one Enter", {"a\r\nb"}, "a\rb", ""},
      {"two Enters", {"\r\r\n\r" + NUL}, "\r\r\r", ""},
      {"a NUL or LF on its own stays", {"\n" + NUL + "x"}, "\n" + NUL + "x", ""},
      {"a request cut across reads", {IAC, WILL, NAWS + "z"}, "z", IAC + DONT + NAWS},
      {"CR LF cut across reads", {"a\r", "\nb"}, "a\rb", ""},
      {"IAC IAC cut across reads",
       {IAC, IAC + "c"},
       "\xff"
       "c",
       ""},
      {"subnegotiation cut across reads",
       {IAC + SB + TTYPE, NUL + "xterm" + IAC, SE + "d"},
       "d",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Received r = receive(c.chunks);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.reply, c.reply);
  }
}

// Sends as the transport does: plain runs as they are, each other byte as
// its pair.
std::string send(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The run is 0 when the next byte needs a pair. A pass then still consumes that byte, so the
    // loop always advances.
    const std::size_t run = telnet_plain_run(p + i, s.size() - i);
    out.append(s, i, run);
    i += run;
    if (i < s.size()) {
      unsigned char pair[2];
      telnet_escaped(p[i], pair);
      out.append(reinterpret_cast<char*>(pair), 2);
      ++i;
    }
  }
  return out;
}

TEST(Telnet, DoublesIacAndEndsABareCrWithNul) {
  EXPECT_EQ(send("plain \x1b[1;37mtext"), "plain \x1b[1;37mtext");
  EXPECT_EQ(send("\xff"), "\xff\xff");
  EXPECT_EQ(send("a\xff\xff"
                 "b"),
            "a\xff\xff\xff\xff"
            "b");
  // The CR before the LF goes out unchanged, while the one before "over" and the last one get a
  // NUL. The end of the input counts as no LF, so a CR and its LF must be passed in the same call.
  EXPECT_EQ(send("line\r\nnext\rover\r"), "line\r\nnext\r" + NUL + "over\r" + NUL);
}

}  // namespace
