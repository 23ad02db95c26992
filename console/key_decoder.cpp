#include "console/key_decoder.h"

#include <cstring>
#include <iterator>

#include "console/cp437.h"
#include "console/key_codes.h"
#include "console/pc_keys.h"

// Where a terminal and a PC disagree, the PC wins: modifiers pick the
// BIOS's code for the key, and whatever a voter could not have typed on a
// PC keyboard is dropped rather than guessed. A byte that belongs to a
// sequence or character is never handed out on its own, since a stray Esc
// or Ctrl-X in a text field loses work.

namespace {

using namespace pc_keyboard;

constexpr unsigned char ESC = 0x1B;

// Ctrl-@ (Ctrl-Space, Ctrl-2 on most terminals) is a NUL byte; the PC
// gives 0, 3 for it, and a key wait should see it as a key.
constexpr int NUL_KEY = E + k::CTRL_AT;

// Modifiers as the terminals report them: parameter m, with m - 1 a bit
// mask. Super, hyper and meta count as Alt; Caps and Num Lock are ignored.
constexpr int SHIFT_BIT = 1;
constexpr int ALT_BITS = 2 | 8 | 16 | 32;
constexpr int CTRL_BIT = 4;
constexpr long MODIFIER_MAX = 256;

int modifiers_of(long m) {
  if (m < 1 || m > MODIFIER_MAX) return 0;
  return static_cast<int>(m - 1);
}

// Ctrl wins over Alt, as on the PC.
Column column_of(int mods) {
  if (mods & CTRL_BIT) return WITH_CTRL;
  if (mods & ALT_BITS) return WITH_ALT;
  if (mods & SHIFT_BIT) return WITH_SHIFT;
  return UNMODIFIED;
}

// ---- Text ----

// A character as the PC would have it. A glyph whose code is a control
// code (the smiley is 1, the left arrow 27) would act as that key, so it
// is dropped with the characters code page 437 lacks.
int typed_code(long u) {
  if (u < 0) return 0;
  const int c = unicode_to_cp437(static_cast<char32_t>(u));
  return c >= 0x20 ? c : 0;
}

// Ctrl with a letter or one of @ [ \ ] ^ _ gives its control code.
int control_code(long u) {
  if (u == ' ' || u == '@') return NUL_KEY;
  if (u > '@' && u <= '_') return static_cast<int>(u - '@');
  if (u >= 'a' && u <= 'z') return static_cast<int>(u - 'a' + 1);
  return 0;
}

// A text key with modifiers: Ctrl goes by the key itself, Shift takes the
// shifted character the terminal names (or upper case), Alt gives nothing.
int text_code(long u, long shifted, int mods) {
  if (mods & CTRL_BIT) return control_code(u);
  if (mods & ALT_BITS) return 0;
  if (mods & SHIFT_BIT) {
    if (shifted >= 0x20) return typed_code(shifted);
    if (u >= 'a' && u <= 'z') return typed_code(u - 'a' + 'A');
  }
  return typed_code(u);
}

// A key or a character, as the tables name what a sequence stands for.
struct Meaning {
  Key key;
  char32_t text;  // a character in place of a key, or 0
  int mods;       // modifiers the sequence itself implies
};

int code_of(Meaning m, int mods) {
  if (m.text != 0) return text_code(static_cast<long>(m.text), -1, mods);
  return KEY_CODES[m.key][column_of(mods)];
}

// ---- What each sequence stands for ----

struct FinalMeaning {
  unsigned char final;
  Meaning meaning;
};

constexpr Meaning key(Key k, int mods = 0) { return {k, 0, mods}; }
constexpr Meaning text(char32_t c) { return {NO_KEY, c, 0}; }

// CSI [1;m] final: xterm, VT220, the Linux console, tmux and screen; the
// lower-case ones are rxvt's shifted arrows.
constexpr FinalMeaning CSI_FINALS[] = {
    {'A', key(UP)},
    {'B', key(DOWN)},
    {'C', key(RIGHT)},
    {'D', key(LEFT)},
    {'H', key(HOME)},
    {'F', key(END)},
    {'E', key(CENTRE)},
    {'G', key(CENTRE)},
    {'P', key(F1)},
    {'Q', key(F2)},
    {'R', key(F3)},
    {'S', key(F4)},
    {'Z', key(BACKTAB)},
    {'a', key(UP, SHIFT_BIT)},
    {'b', key(DOWN, SHIFT_BIT)},
    {'c', key(RIGHT, SHIFT_BIT)},
    {'d', key(LEFT, SHIFT_BIT)},
};

// SS3 final: application cursor and keypad modes; the lower-case a-d are
// rxvt's ctrl arrows.
constexpr FinalMeaning SS3_FINALS[] = {
    {'A', key(UP)},
    {'B', key(DOWN)},
    {'C', key(RIGHT)},
    {'D', key(LEFT)},
    {'H', key(HOME)},
    {'F', key(END)},
    {'E', key(CENTRE)},
    {'P', key(F1)},
    {'Q', key(F2)},
    {'R', key(F3)},
    {'S', key(F4)},
    {'M', key(ENTER)},
    {'I', key(TAB)},
    {'a', key(UP, CTRL_BIT)},
    {'b', key(DOWN, CTRL_BIT)},
    {'c', key(RIGHT, CTRL_BIT)},
    {'d', key(LEFT, CTRL_BIT)},
    {'p', text('0')},
    {'q', text('1')},
    {'r', text('2')},
    {'s', text('3')},
    {'t', text('4')},
    {'u', text('5')},
    {'v', text('6')},
    {'w', text('7')},
    {'x', text('8')},
    {'y', text('9')},
    {'n', text('.')},
    {'l', text(',')},
    {'k', text('+')},
    {'m', text('-')},
    {'j', text('*')},
    {'o', text('/')},
    {'X', text('=')},
};

// The Linux console's ESC [ [ final.
constexpr FinalMeaning LINUX_FINALS[] = {
    {'A', key(F1)}, {'B', key(F2)}, {'C', key(F3)}, {'D', key(F4)}, {'E', key(F5)},
};

// CSI n ~ (and rxvt's ^ $ @), by n. 25-34 are F13-F20, which the Linux
// console and rxvt send for Shift-F3 to Shift-F10 (their Shift-F1 and
// Shift-F2 are F11 and F12, which cannot be told apart).
constexpr Key NUMBERED_KEYS[] = {
    NO_KEY, HOME, INS,    DEL, END, PGUP, PGDN,   HOME,   END, NO_KEY,  // 0-9
    NO_KEY, F1,   F2,     F3,  F4,  F5,   NO_KEY, F6,     F7,  F8,      // 10-19
    F9,     F10,  NO_KEY, F11, F12, F3,   F4,     NO_KEY, F5,  F6,      // 20-29
    NO_KEY, F7,   F8,     F9,  F10,                                     // 30-34
};
constexpr long SHIFTED_NUMBERS_FROM = 25;

// rxvt says the modifier with the final instead of a parameter.
struct NumberFinal {
  unsigned char final;
  int mods;
};
constexpr NumberFinal NUMBER_FINALS[] = {
    {'~', 0},
    {'^', CTRL_BIT},
    {'$', SHIFT_BIT},
    {'@', CTRL_BIT | SHIFT_BIT},
};

// The progressive keyboard protocol's keys that are not text, by code.
struct CodeMeaning {
  long code;
  Meaning meaning;
};
constexpr CodeMeaning PROTOCOL_CODES[] = {
    {27, key(ESCAPE)},   {13, key(ENTER)},     {9, key(TAB)},      {127, key(BACKSPACE)},
    {8, key(BACKSPACE)}, {57399, text('0')},   {57400, text('1')}, {57401, text('2')},
    {57402, text('3')},  {57403, text('4')},   {57404, text('5')}, {57405, text('6')},
    {57406, text('7')},  {57407, text('8')},   {57408, text('9')}, {57409, text('.')},
    {57410, text('/')},  {57411, text('*')},   {57412, text('-')}, {57413, text('+')},
    {57414, key(ENTER)}, {57415, text('=')},   {57416, text(',')}, {57417, key(LEFT)},
    {57418, key(RIGHT)}, {57419, key(UP)},     {57420, key(DOWN)}, {57421, key(PGUP)},
    {57422, key(PGDN)},  {57423, key(HOME)},   {57424, key(END)},  {57425, key(INS)},
    {57426, key(DEL)},   {57427, key(CENTRE)},
};

template <std::size_t N>
const Meaning* find_final(const FinalMeaning (&table)[N], unsigned char final) {
  for (const FinalMeaning& f : table)
    if (f.final == final) return &f.meaning;
  return nullptr;
}

// ---- Parameters: n[:sub...][;n[:sub...]...], maybe after a private marker ----

constexpr int PARAMS_MAX = 3;
constexpr int SUBS_MAX = 3;
constexpr long ABSENT = -1;
constexpr long VALUE_MAX = 0x7FFFFFF;  // past any code point; no overflow

struct Params {
  long value[PARAMS_MAX][SUBS_MAX];  // ABSENT where not given
  int count;
  unsigned char marker;  // < = > ? or 0
  bool malformed;        // a marker out of place, or an intermediate byte
};

bool is_marker(unsigned char b) { return b >= '<' && b <= '?'; }

// Parameters beyond the first three (the protocol's text field) and
// sub-parameters beyond three are not needed and are skipped.
Params parse_params(const unsigned char* s, std::size_t len) {
  Params p{};
  for (auto& subs : p.value)
    for (long& v : subs) v = ABSENT;
  std::size_t i = 0;
  if (len > 0 && is_marker(s[0])) p.marker = s[i++];
  int param = 0;
  int sub = 0;
  p.count = len > i ? 1 : 0;
  for (; i < len; ++i) {
    const unsigned char b = s[i];
    if (b >= '0' && b <= '9') {
      if (param >= PARAMS_MAX || sub >= SUBS_MAX) continue;
      long& v = p.value[param][sub];
      v = v == ABSENT ? 0 : v;
      v = v * 10 + (b - '0');
      if (v > VALUE_MAX) v = VALUE_MAX;
    } else if (b == ':') {
      ++sub;
    } else if (b == ';') {
      ++param, sub = 0;
      ++p.count;
    } else {
      p.malformed = true;
    }
  }
  return p;
}

// A key let go, in the protocol's "mods:event" parameter: not a key press.
constexpr long EVENT_RELEASE = 3;

// The key of "CSI code[:shifted[:base]] [; mods[:event]] u", and of
// xterm's "CSI 27 ; mods ; code ~" that tmux also sends.
int protocol_key(long code, long shifted, long m) {
  const int mods = modifiers_of(m);
  for (const CodeMeaning& c : PROTOCOL_CODES)
    if (c.code == code) return code_of(c.meaning, mods);
  return text_code(code, shifted, mods);
}

// "CSI r ; c R" reports the cursor, and "CSI 1 ; m R" is F3 with
// modifiers; only row 1 with a column in xterm's modifier range can be
// both, and it is taken as F3.
constexpr long XTERM_MODIFIER_MIN = 2;
constexpr long XTERM_MODIFIER_MAX = 16;

bool is_cursor_report(const Params& p) {
  if (p.count < 2) return false;
  const long m = p.value[1][0];
  return p.value[0][0] != 1 || m < XTERM_MODIFIER_MIN || m > XTERM_MODIFIER_MAX;
}

// The answers of a terminal asked who it is, kept in the decoder.
int csi_reply(KeyDecoder* d, const Params& p, unsigned char final) {
  if (p.marker == '?' && final == 'u') return KEY_REPLY_KEYBOARD_PROTOCOL;
  if (p.marker == '>' && final == 'c') {
    for (int i = 0; i < PARAMS_MAX; ++i) d->device_attributes[i] = p.value[i][0];
    return KEY_REPLY_DEVICE_ATTRIBUTES;
  }
  return 0;
}

int csi_key(KeyDecoder* d, const Params& p, unsigned char final) {
  if (p.marker != 0) return csi_reply(d, p, final);
  const long first = p.value[0][0];
  const long event = p.value[1][1];
  if (event == EVENT_RELEASE) return 0;
  if (final == 'u') return protocol_key(first, p.value[0][1], p.value[1][0]);
  if (final == '~' && first == 27 && p.count >= 3)
    return protocol_key(p.value[2][0], ABSENT, p.value[1][0]);
  for (const NumberFinal& f : NUMBER_FINALS) {
    if (f.final != final) continue;
    if (first < 0 || first >= static_cast<long>(std::size(NUMBERED_KEYS))) return 0;
    int mods = f.mods != 0 ? f.mods : modifiers_of(p.value[1][0]);
    if (first >= SHIFTED_NUMBERS_FROM) mods |= SHIFT_BIT;
    return code_of(key(NUMBERED_KEYS[first]), mods);
  }
  const Meaning* m = find_final(CSI_FINALS, final);
  if (m == nullptr || (final == 'R' && is_cursor_report(p))) return 0;
  return code_of(*m, m->mods | modifiers_of(p.value[1][0]));
}

// Old xterms and some others put the modifier alone in SS3: "SS3 m A".
int ss3_key(const Params& p, unsigned char final) {
  if (p.marker != 0) return 0;
  const Meaning* m = find_final(SS3_FINALS, final);
  if (m == nullptr) return 0;
  const long modifier = p.count >= 2 ? p.value[1][0] : p.value[0][0];
  return code_of(*m, m->mods | modifiers_of(modifier));
}

// seq holds ESC, [ or O, the parameters and intermediates, and the final.
int sequence_key(KeyDecoder* d, const unsigned char* seq, std::size_t len) {
  const unsigned char final = seq[len - 1];
  if (seq[1] == '[' && len >= 3 && seq[2] == '[') {
    const Meaning* m = len == 4 ? find_final(LINUX_FINALS, final) : nullptr;
    return m != nullptr ? code_of(*m, 0) : 0;
  }
  const Params p = parse_params(seq + 2, len - 3);
  if (p.malformed) return 0;
  return seq[1] == 'O' ? ss3_key(p, final) : csi_key(d, p, final);
}

// ---- The state machine ----

// Byte classes, as the sequences see them.
enum Class {
  C_CONTROL,  // C0 but Esc and the string ends
  C_STR_END,  // BEL, CAN, SUB: they end a terminal string
  C_ESC,
  C_MIDDLE,   // intermediates 0x20-0x2F, but $
  C_DOLLAR,   // an intermediate, or rxvt's final after a number
  C_PARAM,    // 0x30-0x3F
  C_BRACKET,  // [ : CSI after Esc, the Linux console's second [
  C_O,        // SS3 after Esc
  C_INTRO,    // ] P _ ^ X : a terminal string after Esc, else a final
  C_M,        // a mouse report after Esc [, else a final
  C_FINAL,    // the rest of 0x40-0x7E
  C_DEL,
  C_CONT,  // UTF-8 continuation
  C_LEAD,  // UTF-8 lead of 2 to 4 bytes
  C_BAD,   // never in UTF-8
  CLASS_COUNT
};

constexpr bool is_string_intro(int b) {
  return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

constexpr Class class_of_byte(int b) {
  if (b == ESC) return C_ESC;
  if (b == 0x07 || b == 0x18 || b == 0x1A) return C_STR_END;
  if (b < 0x20) return C_CONTROL;
  if (b == '$') return C_DOLLAR;
  if (b < 0x30) return C_MIDDLE;
  if (b < 0x40) return C_PARAM;
  if (b == '[') return C_BRACKET;
  if (b == 'O') return C_O;
  if (b == 'M') return C_M;
  if (is_string_intro(b)) return C_INTRO;
  if (b < 0x7F) return C_FINAL;
  if (b == 0x7F) return C_DEL;
  if (b < 0xC0) return C_CONT;
  if (b < 0xC2 || b > 0xF4) return C_BAD;
  return C_LEAD;
}

struct ClassTable {
  Class of[256];
};

constexpr ClassTable make_class_table() {
  ClassTable t{};
  for (int b = 0; b < 256; ++b) t.of[b] = class_of_byte(b);
  return t;
}

constexpr ClassTable CLASSES = make_class_table();

// What the held bytes say the decoder is in.
enum State {
  GROUND,       // nothing held
  UTF8,         // part of a character
  ESCAPE_SEEN,  // a lone Esc
  CSI_ENTRY,    // Esc [
  CSI_NUMBER,   // Esc [ and digits only
  CSI,          // Esc [ and more
  SS3,          // Esc O ...
  STRING,       // Esc and a string's introducer: its bytes are not held
  MOUSE,        // Esc [ M and the report's bytes so far
  STATE_COUNT
};

enum Action {
  PLAIN,    // deliver the byte as a key
  IGNORE,   // drop the byte
  START,    // hold the byte: a sequence or character begins
  APPEND,   // hold the byte: the sequence goes on
  FINISH,   // the final byte: deliver the sequence's key
  UTF8_ON,  // a continuation: deliver the character once complete
  ABORT,    // drop what is held, then take the byte afresh
  DISCARD,  // drop what is held and the byte (Alt + key, a string's end)
  SKIP,     // a byte of a terminal string: drop it, counting to the bound
  REPORT,   // a byte of a mouse report: hold it until the report is whole
};

// A mouse report is Esc [ M and three bytes: button, column, row.
constexpr std::size_t MOUSE_REPORT_BYTES = 6;

// clang-format off
constexpr Action ACTIONS[STATE_COUNT][CLASS_COUNT] = {
  //             CONTROL  STR_END  ESC    MIDDLE   DOLLAR   PARAM    BRACKET  O        INTRO    M        FINAL    DEL      CONT     LEAD     BAD
  /* GROUND */  {PLAIN,   PLAIN,   START, PLAIN,   PLAIN,   PLAIN,   PLAIN,   PLAIN,   PLAIN,   PLAIN,   PLAIN,   PLAIN,   IGNORE,  START,   IGNORE},
  /* UTF8   */  {ABORT,   ABORT,   ABORT, ABORT,   ABORT,   ABORT,   ABORT,   ABORT,   ABORT,   ABORT,   ABORT,   ABORT,   UTF8_ON, ABORT,   ABORT},
  /* ESC    */  {DISCARD, DISCARD, ABORT, DISCARD, DISCARD, DISCARD, APPEND,  APPEND,  APPEND,  DISCARD, DISCARD, DISCARD, DISCARD, DISCARD, DISCARD},
  /* ESC [  */  {ABORT,   ABORT,   ABORT, APPEND,  APPEND,  APPEND,  APPEND,  FINISH,  FINISH,  APPEND,  FINISH,  ABORT,   ABORT,   ABORT,   ABORT},
  /* ESC [n */  {ABORT,   ABORT,   ABORT, APPEND,  FINISH,  APPEND,  FINISH,  FINISH,  FINISH,  FINISH,  FINISH,  ABORT,   ABORT,   ABORT,   ABORT},
  /* CSI    */  {ABORT,   ABORT,   ABORT, APPEND,  APPEND,  APPEND,  FINISH,  FINISH,  FINISH,  FINISH,  FINISH,  ABORT,   ABORT,   ABORT,   ABORT},
  /* SS3    */  {ABORT,   ABORT,   ABORT, APPEND,  APPEND,  APPEND,  FINISH,  FINISH,  FINISH,  FINISH,  FINISH,  ABORT,   ABORT,   ABORT,   ABORT},
  /* STRING */  {SKIP,    DISCARD, ABORT, SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP,    SKIP},
  /* MOUSE  */  {ABORT,   ABORT,   ABORT, REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT,  REPORT},
};
// clang-format on

State state_of(const KeyDecoder* d) {
  if (d->len == 0) return GROUND;
  if (d->seq[0] != ESC) return UTF8;
  if (d->len == 1) return ESCAPE_SEEN;
  if (d->seq[1] == 'O') return SS3;
  if (d->seq[1] != '[') return STRING;
  if (d->len == 2) return CSI_ENTRY;
  if (d->seq[2] == 'M') return MOUSE;
  if (d->overflow) return CSI;  // its parameters are no longer all known
  for (std::size_t i = 2; i < d->len; ++i)
    if (d->seq[i] < '0' || d->seq[i] > '9') return CSI;
  return CSI_NUMBER;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

void emit(KeyEvents* out, int code) {
  if (code != 0 && out->count < KEY_EVENTS_MAX) out->code[out->count++] = code;
}

// A terminal string at its end: the name of XTVERSION's answer (DCS > |
// name) is kept, any other string dropped.
int string_reply(KeyDecoder* d) {
  constexpr unsigned char NAME_INTRO[] = {ESC, 'P', '>', '|'};
  if (d->len < sizeof NAME_INTRO || std::memcmp(d->seq, NAME_INTRO, sizeof NAME_INTRO) != 0)
    return 0;
  std::size_t n = 0;
  for (std::size_t i = sizeof NAME_INTRO; i < d->len && n + 1 < KEY_TERMINAL_NAME_MAX; ++i)
    if (d->seq[i] >= 0x20 && d->seq[i] < 0x7F) d->terminal_name[n++] = static_cast<char>(d->seq[i]);
  d->terminal_name[n] = '\0';
  return KEY_REPLY_TERMINAL_NAME;
}

void forget(KeyDecoder* d) {
  d->len = 0;
  d->overflow = false;
  d->string_bytes = 0;
}

// Past the buffer, the rest of the sequence is swallowed to its final.
void hold(KeyDecoder* d, unsigned char byte) {
  if (d->len < sizeof d->seq)
    d->seq[d->len++] = byte;
  else
    d->overflow = true;
}

int plain_code(unsigned char byte) {
  if (byte == 0x00) return NUL_KEY;
  if (byte == 0x7F) return 8;  // the Backspace key, on most terminals
  return byte;
}

}  // namespace

void key_decoder_init(KeyDecoder* d) {
  forget(d);
  d->cp437_input = false;
  d->string_just_ended = d->name_ending = false;
  d->terminal_name[0] = '\0';
  for (long& v : d->device_attributes) v = ABSENT;
}

bool key_decoder_pending(const KeyDecoder* d) { return d->len > 0 || d->overflow; }

void key_decoder_feed(KeyDecoder* d, unsigned char byte, KeyEvents* out) {
  if (d->cp437_input && byte >= 0x80 && state_of(d) == GROUND) {
    emit(out, byte);  // a code page 437 character, typed as it stands
    return;
  }
  const State state = state_of(d);
  if (state != ESCAPE_SEEN) d->string_just_ended = d->name_ending = false;
  switch (ACTIONS[state][CLASSES.of[byte]]) {
    case PLAIN:
      emit(out, plain_code(byte));
      break;
    case IGNORE:
      break;
    case START:
    case APPEND:
      hold(d, byte);
      break;
    case FINISH:
      hold(d, byte);
      if (!d->overflow) emit(out, sequence_key(d, d->seq, d->len));
      forget(d);
      break;
    case UTF8_ON:
      hold(d, byte);
      if (d->len == utf8_length(d->seq[0])) {
        long u;
        utf8_decode(d->seq, d->len, &u);
        emit(out, typed_code(u));
        forget(d);
      }
      break;
    case ABORT: {
      // An Esc in a string starts its ST: an answer is whole at the
      // backslash after it.
      const bool name = state == STRING && string_reply(d) != 0;
      forget(d);
      key_decoder_feed(d, byte, out);
      d->string_just_ended = state == STRING && byte == ESC;
      d->name_ending = name && d->string_just_ended;
      break;
    }
    case DISCARD:
      if (state == STRING && byte == 0x07) emit(out, string_reply(d));  // BEL ends it too
      if (state == ESCAPE_SEEN && byte == '\\' && d->name_ending)
        emit(out, KEY_REPLY_TERMINAL_NAME);
      forget(d);
      break;
    case SKIP:
      // Held as far as it fits: the start of an answer is read at its end.
      hold(d, byte);
      if (++d->string_bytes >= KEY_STRING_BYTES_MAX) forget(d);
      break;
    case REPORT:
      hold(d, byte);
      if (d->len == MOUSE_REPORT_BYTES) forget(d);
      break;
  }
}

void key_decoder_timeout(KeyDecoder* d, KeyEvents* out) {
  if (d->len == 1 && d->seq[0] == ESC && !d->string_just_ended) emit(out, k::ESC);
  d->string_just_ended = false;
  forget(d);
}
