/*
 * Feeds byte streams to the key decoder and compares the key codes that come out. The helpers
 * split its two inputs: feed() passes bytes one at a time, timeout() plays the pause after them,
 * and decode() does both on a new decoder. The decoder keeps state between bytes, so the table
 * tests start a fresh one for each row. The table of terminal sequences is used twice, once whole
 * and once cut at every length from two bytes up. Random streams go through the shared invariant
 * checker instead, as they have no expected keys.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "tests/fuzz/key_decoder_invariants.h"

namespace {

using namespace std::literals;

// An extended key is one int, this base plus the scan code a PC reports for it: X + 72 is Up and X
// + 59 is F1.
constexpr int X = EXTENDED_KEY;
// Replies from the terminal arrive among the keys and come out as codes of their own. Both "?1u"
// and "?0u" give this one, so it says that the terminal answered, not which flags it has.
constexpr int REPLY = KEY_REPLY_KEYBOARD_PROTOCOL;

using Keys = std::vector<int>;

// Each byte gets a zeroed KeyEvents, of which only the first count codes are valid; many bytes
// give none. The cast matters where char is signed, as 0xE2 would otherwise go in as a negative
// number.
Keys feed(KeyDecoder* d, std::string_view bytes) {
  Keys keys;
  for (char ch : bytes) {
    KeyEvents out{};
    key_decoder_feed(d, static_cast<unsigned char>(ch), &out);
    keys.insert(keys.end(), out.code, out.code + out.count);
  }
  return keys;
}

Keys timeout(KeyDecoder* d) {
  KeyEvents out{};
  key_decoder_timeout(d, &out);
  return Keys(out.code, out.code + out.count);
}

// The bytes arrive in one burst, then the escape delay runs out.
Keys decode(std::string_view bytes) {
  KeyDecoder d;
  key_decoder_init(&d);
  Keys keys = feed(&d, bytes);
  const Keys late = timeout(&d);
  keys.insert(keys.end(), late.begin(), late.end());
  return keys;
}

// The terminal field is only a label for failure messages. An empty keys list means that the bytes
// must be swallowed without a key. A string_view made from a plain literal ends at the first NUL,
// so a row holding one must give its length.
struct Case {
  const char* terminal;
  std::string_view bytes;
  Keys keys;
};

// What the keys of each terminal family send, and what a PC would give.
const std::vector<Case> TERMINAL_KEYS = {
    {"xterm", "\x1b[A", {X + 72}},
    {"xterm", "\x1b[B", {X + 80}},
    {"xterm", "\x1b[C", {X + 77}},
    {"xterm", "\x1b[D", {X + 75}},
    {"xterm", "\x1b[H", {X + 71}},
    {"xterm", "\x1b[F", {X + 79}},
    {"xterm", "\x1b[E", {X + 76}},
    {"xterm", "\x1b[2~", {X + 82}},
    {"xterm", "\x1b[3~", {X + 83}},
    {"xterm", "\x1b[5~", {X + 73}},
    {"xterm", "\x1b[6~", {X + 81}},
    {"xterm", "\x1bOP", {X + 59}},
    {"xterm", "\x1bOS", {X + 62}},
    {"xterm", "\x1b[15~", {X + 63}},
    {"xterm", "\x1b[17~", {X + 64}},
    {"xterm", "\x1b[21~", {X + 68}},
    {"xterm", "\x1b[23~", {X + 133}},
    {"xterm", "\x1b[24~", {X + 134}},
    {"xterm", "\x1b[Z", {X + 15}},
    {"xterm shift", "\x1b[1;2A", {X + 72}},
    {"xterm shift", "\x1b[1;2H", {X + 71}},
    {"xterm shift", "\x1b[3;2~", {X + 83}},
    {"xterm ctrl", "\x1b[1;5A", {X + 141}},
    {"xterm ctrl", "\x1b[1;5B", {X + 145}},
    {"xterm ctrl", "\x1b[1;5C", {X + 116}},
    {"xterm ctrl", "\x1b[1;5D", {X + 115}},
    {"xterm ctrl", "\x1b[1;5H", {X + 119}},
    {"xterm ctrl", "\x1b[1;5F", {X + 117}},
    {"xterm ctrl", "\x1b[1;5E", {X + 143}},
    {"xterm ctrl", "\x1b[5;5~", {X + 132}},
    {"xterm ctrl", "\x1b[6;5~", {X + 118}},
    {"xterm ctrl", "\x1b[2;5~", {X + 146}},
    {"xterm ctrl", "\x1b[3;5~", {X + 147}},
    {"xterm alt", "\x1b[1;3A", {X + 152}},
    {"xterm alt", "\x1b[1;3B", {X + 160}},
    {"xterm alt", "\x1b[1;3C", {X + 157}},
    {"xterm alt", "\x1b[1;3D", {X + 155}},
    {"xterm alt", "\x1b[1;3H", {X + 151}},
    {"xterm alt", "\x1b[1;3F", {X + 159}},
    {"xterm alt", "\x1b[5;3~", {X + 153}},
    {"xterm alt", "\x1b[6;3~", {X + 161}},
    {"xterm alt", "\x1b[2;3~", {X + 162}},
    {"xterm alt", "\x1b[3;3~", {X + 163}},
    {"xterm meta is alt", "\x1b[1;9A", {X + 152}},
    {"xterm ctrl wins over alt", "\x1b[1;7A", {X + 141}},
    {"xterm ctrl wins over shift", "\x1b[1;6D", {X + 115}},
    {"xterm function keys", "\x1b[1;2P", {X + 84}},
    {"xterm function keys", "\x1b[1;5Q", {X + 95}},
    {"xterm function keys", "\x1b[1;3R", {X + 106}},
    {"xterm function keys", "\x1b[1;2S", {X + 87}},
    {"xterm function keys", "\x1b[15;2~", {X + 88}},
    {"xterm function keys", "\x1b[21;5~", {X + 103}},
    {"xterm function keys", "\x1b[21;3~", {X + 113}},
    {"xterm function keys", "\x1b[23;2~", {X + 135}},
    {"xterm function keys", "\x1b[24;2~", {X + 136}},
    {"xterm function keys", "\x1b[23;5~", {X + 137}},
    {"xterm function keys", "\x1b[24;5~", {X + 138}},
    {"xterm function keys", "\x1b[23;3~", {X + 139}},
    {"xterm function keys", "\x1b[24;3~", {X + 140}},
    {"old xterm", "\x1bO2P", {X + 84}},
    {"old xterm", "\x1bO5A", {X + 141}},
    {"xterm application cursor", "\x1bOA", {X + 72}},
    {"xterm application cursor", "\x1bOB", {X + 80}},
    {"xterm application cursor", "\x1bOC", {X + 77}},
    {"xterm application cursor", "\x1bOD", {X + 75}},
    {"xterm application cursor", "\x1bOH", {X + 71}},
    {"xterm application cursor", "\x1bOF", {X + 79}},
    {"xterm application keypad", "\x1bOE", {X + 76}},
    {"xterm application keypad", "\x1bOM", {13}},
    {"xterm application keypad", "\x1bOp", {'0'}},
    {"xterm application keypad", "\x1bOy", {'9'}},
    {"xterm application keypad", "\x1bOn", {'.'}},
    {"xterm application keypad", "\x1bOk", {'+'}},
    {"xterm application keypad", "\x1bOm", {'-'}},
    {"xterm application keypad", "\x1bOj", {'*'}},
    {"xterm application keypad", "\x1bOo", {'/'}},
    {"xterm application keypad", "\x1bOX", {'='}},
    {"vt220", "\x1b[1~", {X + 71}},
    {"vt220", "\x1b[4~", {X + 79}},
    {"vt220", "\x1b[11~", {X + 59}},
    {"vt220", "\x1b[12~", {X + 60}},
    {"vt220", "\x1b[13~", {X + 61}},
    {"vt220", "\x1b[14~", {X + 62}},
    {"linux", "\x1b[[A", {X + 59}},
    {"linux", "\x1b[[B", {X + 60}},
    {"linux", "\x1b[[C", {X + 61}},
    {"linux", "\x1b[[D", {X + 62}},
    {"linux", "\x1b[[E", {X + 63}},
    {"linux", "\x1b[G", {X + 76}},
    {"linux shift-F3", "\x1b[25~", {X + 86}},
    {"linux shift-F10", "\x1b[34~", {X + 93}},
    {"rxvt", "\x1b[7~", {X + 71}},
    {"rxvt", "\x1b[8~", {X + 79}},
    {"rxvt ctrl", "\x1b[2^", {X + 146}},
    {"rxvt ctrl", "\x1b[7^", {X + 119}},
    {"rxvt ctrl", "\x1b[11^", {X + 94}},
    {"rxvt ctrl", "\x1b[24^", {X + 138}},
    {"rxvt shift", "\x1b[3$", {X + 83}},
    {"rxvt shift", "\x1b[23$", {X + 135}},
    {"rxvt ctrl shift", "\x1b[5@", {X + 132}},
    {"rxvt shift arrows", "\x1b[a", {X + 72}},
    {"rxvt shift arrows", "\x1b[d", {X + 75}},
    {"rxvt ctrl arrows", "\x1bOa", {X + 141}},
    {"rxvt ctrl arrows", "\x1bOb", {X + 145}},
    {"rxvt ctrl arrows", "\x1bOc", {X + 116}},
    {"rxvt ctrl arrows", "\x1bOd", {X + 115}},
    {"tmux", "\x1b[1~", {X + 71}},
    {"tmux", "\x1b[4~", {X + 79}},
    {"tmux", "\x1bOA", {X + 72}},
    {"tmux", "\x1b[1;5D", {X + 115}},
    {"tmux extended keys", "\x1b[27;2;9~", {X + 15}},
    {"tmux extended keys", "\x1b[27;6;65~", {1}},
    {"tmux extended keys", "\x1b[27;3;97~", {}},
    {"screen", "\x1b[1~", {X + 71}},
    {"screen", "\x1b[4~", {X + 79}},
    {"screen", "\x1bOB", {X + 80}},
    {"screen", "\x1b[6~", {X + 81}},
    {"keyboard protocol", "\x1b[27u", {27}},
    {"keyboard protocol", "\x1b[27;5u", {27}},
    {"keyboard protocol", "\x1b[27;1:2u", {27}},
    {"keyboard protocol", "\x1b[13;5u", {13}},
    {"keyboard protocol", "\x1b[9;2u", {X + 15}},
    {"keyboard protocol", "\x1b[127u", {8}},
    {"keyboard protocol", "\x1b[127;5u", {8}},
    {"keyboard protocol", "\x1b[8u", {8}},
    {"keyboard protocol", "\x1b[99;5u", {3}},
    {"keyboard protocol", "\x1b[120;5u", {24}},
    {"keyboard protocol", "\x1b[122;5u", {26}},
    {"keyboard protocol", "\x1b[97;6u", {1}},
    {"keyboard protocol", "\x1b[91;5u", {27}},
    {"keyboard protocol", "\x1b[93;5u", {29}},
    {"keyboard protocol", "\x1b[32;5u", {X + 3}},
    {"keyboard protocol", "\x1b[49;5u", {}},
    {"keyboard protocol", "\x1b[97;2u", {'A'}},
    {"keyboard protocol", "\x1b[49:33;2u", {'!'}},
    {"keyboard protocol", "\x1b[97;3u", {}},
    {"keyboard protocol", "\x1b[13;3u", {}},
    {"keyboard protocol", "\x1b[233u", {130}},
    {"keyboard protocol", "\x1b[8364u", {}},
    {"keyboard protocol", "\x1b[97;1:3u", {}},
    {"keyboard protocol", "\x1b[27;1:3u", {}},
    {"keyboard protocol", "\x1b[1;1:3A", {}},
    {"keyboard protocol", "\x1b[1;65A", {X + 72}},
    {"keyboard protocol", "\x1b[57399u", {'0'}},
    {"keyboard protocol", "\x1b[57408u", {'9'}},
    {"keyboard protocol", "\x1b[57409u", {'.'}},
    {"keyboard protocol", "\x1b[57413u", {'+'}},
    {"keyboard protocol", "\x1b[57414u", {13}},
    {"keyboard protocol", "\x1b[57415u", {'='}},
    {"keyboard protocol", "\x1b[57417u", {X + 75}},
    {"keyboard protocol", "\x1b[57420;5u", {X + 145}},
    {"keyboard protocol", "\x1b[57423u", {X + 71}},
    {"keyboard protocol", "\x1b[57426;5u", {X + 147}},
    {"keyboard protocol", "\x1b[57344u", {}},
    {"keyboard protocol", "\x1b[1;5P", {X + 94}},
    {"replies", "\x1b[?1u", {REPLY}},
    {"replies", "\x1b[?0u", {REPLY}},
    {"replies", "\x1b[?62;22c", {}},
    {"replies", "\x1b[>41;354;0c", {KEY_REPLY_DEVICE_ATTRIBUTES}},
    {"replies", "\x1bP>|XTerm(354)\x1b\\", {KEY_REPLY_TERMINAL_NAME}},
    {"replies", "\x1bP>|tmux 3.3a\x07", {KEY_REPLY_TERMINAL_NAME}},
    {"replies", "\x1b[12;40R", {}},
    {"replies", "\x1b[1;1R", {}},
    {"replies", "\x1b[1;5R", {X + 96}},
    {"replies", "\x1b[?2004;2$y", {}},
    {"replies", "\x1b[4;1$y", {}},
    {"unknown", "\x1b[99~", {}},
    {"unknown", "\x1b[9^", {}},
    {"unknown", "\x1b[200~", {}},
    {"unknown", "\x1b[I", {}},
    {"unknown", "\x1b[ A", {}},
    {"unknown", "\x1b[@", {}},
    {"unknown", "\x1bOz", {}},
    {"unknown", "\x1b[[Z", {}},
    {"unknown", "\x1b[[1A", {}},
    {"unknown", "\x1b[<0;10;5M", {}},
    {"unknown", "\x1b[1;5?A", {}},
};

// The modifier parameter is 1 plus a sum of bits: shift 1, alt 2, ctrl 4, meta 8, caps lock 64. So
// 7 is ctrl with alt and gives ctrl's code, 9 counts as alt, and 65 is a plain key. After a colon
// comes the event type: 2 is a repeat and gives the key, 3 is a release and gives nothing. "1;5R"
// is ctrl-F3, but "1;1R" and "12;40R" have the form of a cursor position report and give no key.
TEST(KeyDecoder, SequencesOfEveryTerminalFamily) {
  for (const Case& c : TERMINAL_KEYS) {
    SCOPED_TRACE(std::string(c.terminal) + " " + testing::PrintToString(std::string(c.bytes)));
    KeyDecoder d;
    key_decoder_init(&d);
    // Uses feed() and not decode(), which would also pass if the key came out only at the timeout.
    EXPECT_EQ(feed(&d, c.bytes), c.keys);
    // The final byte completes it: no wait, and the next byte is fresh.
    EXPECT_FALSE(key_decoder_pending(&d));
    EXPECT_EQ(feed(&d, "z"), Keys{'z'});
  }
}

TEST(KeyDecoder, SequenceCutOffGivesNoKeyAtAll) {
  for (const Case& c : TERMINAL_KEYS) {
    // Starts at two bytes, since Esc alone does become a key at the timeout. The cuts also fix
    // where a sequence may not end: "[[" must wait for its letter, and "[4;1$" for its y, though
    // "[3$" is complete. A string cut between the Esc and the backslash of its terminator gives no
    // Esc key either.
    for (std::size_t n = 2; n < c.bytes.size(); ++n) {
      const std::string_view prefix = c.bytes.substr(0, n);
      SCOPED_TRACE(testing::PrintToString(std::string(prefix)));
      KeyDecoder d;
      key_decoder_init(&d);
      EXPECT_EQ(feed(&d, prefix), Keys{});
      EXPECT_TRUE(key_decoder_pending(&d));
      EXPECT_EQ(timeout(&d), Keys{});
      EXPECT_FALSE(key_decoder_pending(&d));
      EXPECT_EQ(feed(&d, "z"), Keys{'z'});
    }
  }
}

TEST(KeyDecoder, PlainBytes) {
  // Both Backspace bytes, 8 and 127, come out as 8. Ctrl-Space sends a NUL, which PC programs see
  // as an extended key.
  const std::vector<Case> cases = {
      {"letter", "a", {'a'}},
      {"tilde", "~", {'~'}},
      {"Enter", "\r", {13}},
      {"Tab", "\t", {9}},
      {"Ctrl-C", "\x03", {3}},
      {"Ctrl-X", "\x18", {24}},
      {"Ctrl-Z", "\x1a", {26}},
      {"Backspace as 8", "\x08", {8}},
      {"Backspace as 127", "\x7f", {8}},
      {"Ctrl-Space", std::string_view("\0", 1), {X + 3}},
      {"a word", "Zorro", {'Z', 'o', 'r', 'r', 'o'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, LoneEscOnlyAfterTheTimeout) {
  KeyDecoder d;
  key_decoder_init(&d);
  EXPECT_EQ(feed(&d, "\x1b"), Keys{});
  EXPECT_TRUE(key_decoder_pending(&d));
  EXPECT_EQ(timeout(&d), Keys{27});
  EXPECT_FALSE(key_decoder_pending(&d));
  // The Esc was handed out once and is gone; a second timeout must not repeat it.
  EXPECT_EQ(timeout(&d), Keys{});

  // A second Esc drops the first and waits in its place, so a double press gives one 27, and only
  // at the timeout. Alt with a character is swallowed whole, both bytes of an e-acute included,
  // rather than typed as the bare character. The "5" is a literal of its own because "\x1b5" would
  // be read as one longer hex escape.
  const std::vector<Case> cases = {
      {"double press or Alt+Esc", "\x1b\x1b", {27}},
      {"Esc Esc then Up", "\x1b\x1b[A", {X + 72}},
      {"Alt+letter", "\x1bx", {}},
      {"Alt+digit",
       "\x1b"
       "5",
       {}},
      {"Alt+Enter", "\x1b\r", {}},
      {"Alt+Backspace", "\x1b\x7f", {}},
      {"Alt+e-acute", "\x1b\xc3\xa9", {}},
      {"Alt+letter then a letter", "\x1bxy", {'y'}},
      {"a new Esc inside a sequence", "\x1b[1;\x1b[B", {X + 80}},
      {"a new Esc inside SS3", "\x1bO\x1bOP", {X + 59}},
      {"Esc after a sequence cut short", "\x1b[1;5\x1b", {27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, ControlByteInsideSequenceAbortsItAndCountsAfresh) {
  // The byte that cuts the sequence is handled as if it came first: 127 still becomes 8, and 0xC3
  // opens a UTF-8 character that 0xA9 completes as 130. Without a lead, 0xA9 gives nothing.
  const std::vector<Case> cases = {
      {"Ctrl-C", "\x1b[1;5\x03", {3}},
      {"Enter", "\x1bO\r", {13}},
      {"Backspace", "\x1b[2\x7f", {8}},
      {"UTF-8", "\x1b[2\xc3\xa9", {130}},
      {"a stray continuation", "\x1b[2\xa9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, OverlongSequenceIsSwallowedToItsFinal) {
  const std::string digits(200, '1');
  EXPECT_EQ(decode("\x1b[" + digits + "Ax"), Keys{'x'});
  // After two parameters "$" is not the end but comes before one more byte, so the x is swallowed
  // as the final. In the line above, A is the final and x is typed.
  EXPECT_EQ(decode("\x1b[" + digits + ";" + digits + "$x"), Keys{});
  EXPECT_EQ(decode("\x1b[" + digits + "\x1b[B"), Keys{X + 80});
  EXPECT_EQ(decode("\x1b[" + digits), Keys{});
}

TEST(KeyDecoder, Utf8TextArrivesInCodePage437) {
  // The arrow and note glyphs sit at codes 27 and 13 in code page 437, so passing them on would
  // press Esc or Enter. The house does come out as 127, unlike the byte 127, which is Backspace. A
  // broken character is dropped, but the letter or Esc that cut it short still counts.
  const std::vector<Case> cases = {
      {"e acute", "\xc3\xa9", {130}},
      {"u umlaut", "\xc3\xbc", {129}},
      {"light shade", "\xe2\x96\x91", {176}},
      {"no-break space", "\xc2\xa0", {255}},
      {"house", "\xe2\x8c\x82", {127}},
      {"euro sign has no code", "\xe2\x82\xac", {}},
      {"four-byte emoji", "\xf0\x9f\x98\x80", {}},
      {"left arrow glyph is no Esc", "\xe2\x86\x90", {}},
      {"note glyph is no Enter", "\xe2\x99\xaa", {}},
      {"lead cut by a letter",
       "\xc3"
       "a",
       {'a'}},
      {"lead cut by Esc", "\xc3\x1b", {27}},
      {"stray continuation",
       "\x80"
       "a",
       {'a'}},
      {"overlong slash", "\xc0\xaf", {}},
      {"overlong three bytes", "\xe0\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"never a lead",
       "\xf5\xff"
       "b",
       {'b'}},
      {"cut off", "\xe2\x96", {}},
      {"in a word", "caf\xc3\xa9!", {'c', 'a', 'f', 130, '!'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, Utf8CharacterSplitAcrossReads) {
  KeyDecoder d;
  key_decoder_init(&d);
  EXPECT_EQ(feed(&d, "\xe2"), Keys{});
  // A half-read character is pending just as an Esc is, and the state has to last from one feed to
  // the next.
  EXPECT_TRUE(key_decoder_pending(&d));
  EXPECT_EQ(feed(&d, "\x96"), Keys{});
  EXPECT_EQ(feed(&d, "\x91"), Keys{176});
  EXPECT_FALSE(key_decoder_pending(&d));
}

// Strings a terminal sends (replies to colour or graphics queries, status
// strings) and mouse reports are no keys: none of their bytes is typed,
// and what follows them is.
TEST(KeyDecoder, TerminalStringsAndMouseReportsGiveNoKey) {
  // The trailing z shows that the decoder is back to plain typing right after the report. An Esc
  // inside a string ends it only with a backslash; with "[A" it starts a new key. An X10 mouse
  // report is "[M" and three raw bytes, so 0xF0 there is a coordinate and not a UTF-8 lead.
  // Coordinates are sent with 32 added, so a control byte can't be one and cuts the report.
  const std::vector<Case> cases = {
      {"OSC colour reply, BEL", "\x1b]11;rgb:0000/0000/0000\x07z", {'z'}},
      {"OSC colour reply, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\z", {'z'}},
      {"DCS reply", "\x1bP1$r0;1m\x1b\\z", {'z'}},
      {"APC graphics reply", "\x1b_Gi=31;OK\x1b\\z", {'z'}},
      {"PM", "\x1b^private\x1b\\z", {'z'}},
      {"SOS", "\x1bXstart of string\x1b\\z", {'z'}},
      {"a string cut by Esc starts a key", "\x1b]11;rgb\x1b[A", {X + 72}},
      {"CAN ends a string", "\x1b]0;title\x18z", {'z'}},
      {"a string cut off", "\x1b]11;rgb:00", {}},
      {"X10 mouse press", "\x1b[M !!z", {'z'}},
      {"X10 mouse, high coordinates", "\x1b[M\x20\xf0\xffz", {'z'}},
      {"X10 mouse cut by a control", "\x1b[M !\rz", {13, 'z'}},
      {"SGR mouse press", "\x1b[<0;12;5Mz", {'z'}},
      {"SGR mouse release", "\x1b[<0;12;5mz", {'z'}},
      {"SGR mouse, many digits", "\x1b[<35;1000;1000Mz", {'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
  // After a pause the string is over: typing goes on.
  KeyDecoder d;
  key_decoder_init(&d);
  EXPECT_EQ(feed(&d, "\x1b]11;rgb"), Keys{});
  EXPECT_TRUE(key_decoder_pending(&d));
  EXPECT_EQ(timeout(&d), Keys{});
  EXPECT_EQ(feed(&d, "ok"), (Keys{'o', 'k'}));
  // Swallowing is bounded: a string that never ends stops being one.
  const std::string endless = "\x1b]" + std::string(KEY_STRING_BYTES_MAX, 'a');
  EXPECT_EQ(decode(endless), Keys{});
  EXPECT_EQ(decode(endless + "bc"), (Keys{'b', 'c'}));
}

// Random streams, weighted toward the bytes sequences are made of.
TEST(KeyDecoder, AnyByteStreamKeepsTheInvariants) {
  std::mt19937 rng(20240611);
  // The sv suffix keeps the NUL near the end and the xy after it. Repeated characters raise their
  // odds: Esc and "[" stand four times in a row.
  const std::string_view alphabet =
      "\x1b\x1b\x1b\x1b[[[[OO0123456789;;;::?<>$$ ~~^@uuuABCDHFPQRSZabcdpqyMRc]]P_^X\\\x07\x18\x1a"
      "\x03\r\x7f\x80\xa9\xbf\xc3\xe2\xf0\xf4\xf5\xff\x00xy"sv;
  // Both ends are included, so beyond the alphabet there are 21 more values: 16 send a random byte
  // and the last 5 a timeout.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() + 20);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int run = 0; run < 20000; ++run) {
    KeyStreamCheck c;
    key_check_init(&c);
    // Lengths run from 1 to 48 and start over: run 47 has 48 bytes, run 48 has one.
    const std::size_t length = 1 + static_cast<std::size_t>(run % 48);
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t k = pick(rng);
      const char* broken;
      if (k < alphabet.size())
        broken = key_check_feed(&c, static_cast<unsigned char>(alphabet[k]));
      else if (k < alphabet.size() + 16)
        broken = key_check_feed(&c, static_cast<unsigned char>(any_byte(rng)));
      else
        broken = key_check_timeout(&c);
      // The checker returns null while the invariants hold, and otherwise the text of the one that
      // broke. The fixed seed makes the run and byte shown here repeatable.
      ASSERT_EQ(broken, nullptr) << broken << " (run " << run << ", byte " << i << ")";
    }
    // Ends each stream with a pause, so that one stopped in mid-sequence is checked too.
    const char* broken = key_check_timeout(&c);
    ASSERT_EQ(broken, nullptr) << broken << " (run " << run << ")";
  }
}

}  // namespace

namespace {

// A terminal that speaks code page 437 types its bytes as they stand;
// sequences still work around them.
TEST(KeyDecoderCp437, HighBytesAreCharacters) {
  KeyDecoder d;
  key_decoder_init(&d);
  // Set after init and before the first byte. The other tests leave the flag alone and get UTF-8
  // decoding.
  d.cp437_input = true;
  EXPECT_EQ(feed(&d, "Jos\x82X\xE0\xFF"), (Keys{'J', 'o', 's', 0x82, 'X', 0xE0, 0xFF}));
  // The same two bytes that make one e-acute, 130, in UTF-8 are two characters here.
  EXPECT_EQ(feed(&d, "\x1b[A\xC3\xA9"), (Keys{EXTENDED_KEY + 72, 0xC3, 0xA9}));
  EXPECT_EQ(feed(&d, "\x1b[1\x82"), (Keys{0x82}));  // a high byte cuts a sequence short
  EXPECT_TRUE(timeout(&d).empty());
}

}  // namespace
