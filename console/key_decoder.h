// Turns the bytes a terminal sends into the key codes of a PC keyboard.
//
// Pure and incremental: feed it bytes as they arrive, and tell it when no
// byte has followed for the escape delay. Plain keys come out as 1-255,
// extended keys as EXTENDED_KEY + their second code (console/device.h).
#pragma once

#include <cstddef>

// What one call can produce at most (a key, or a key and a reply).
constexpr int KEY_EVENTS_MAX = 4;

// Not a key: the terminal answered that it speaks the progressive keyboard
// enhancement protocol (CSI ? flags u), so the device may turn it on.
constexpr int KEY_REPLY_KEYBOARD_PROTOCOL = -1;
// Not keys either: the terminal's answers to the questions of who it is.
// Its name and version (XTVERSION, DCS > | text ST), now in
// KeyDecoder::terminal_name; its secondary device attributes (CSI > Pp ;
// Pv ; Pc c), now in KeyDecoder::device_attributes.
constexpr int KEY_REPLY_TERMINAL_NAME = -2;
constexpr int KEY_REPLY_DEVICE_ATTRIBUTES = -3;

// Room for a terminal's name and version; a longer one is cut.
constexpr std::size_t KEY_TERMINAL_NAME_MAX = 48;

// A terminal string (OSC, DCS, APC, PM, SOS) is swallowed to its end, a
// pause of the escape delay, or this many bytes, whichever comes first, so
// one whose end was lost can't eat the voter's typing for long.
constexpr std::size_t KEY_STRING_BYTES_MAX = 2048;

struct KeyDecoder {
  unsigned char seq[64];  // bytes of the sequence or character in progress
  std::size_t len;
  bool overflow;             // the sequence outgrew seq; swallow it to its end
  std::size_t string_bytes;  // of the terminal string being swallowed
  bool cp437_input;          // the terminal types code page 437 bytes, not UTF-8
  // The Esc that ended a terminal string: the start of its ST, no key.
  bool string_just_ended;
  bool name_ending;  // ... and the string was XTVERSION's answer
  // The last answers read (see KEY_REPLY_TERMINAL_NAME): a string ended
  // by NUL, and the three numbers, -1 where not given.
  char terminal_name[KEY_TERMINAL_NAME_MAX];
  long device_attributes[3];
};

struct KeyEvents {
  int code[KEY_EVENTS_MAX];
  int count;
};

// Starts empty, reading UTF-8; set cp437_input afterwards for a terminal
// that speaks code page 437.
void key_decoder_init(KeyDecoder* d);

// Takes one byte; appends whatever keys it completes to out.
void key_decoder_feed(KeyDecoder* d, unsigned char byte, KeyEvents* out);

// True while bytes are held back waiting for the rest of a sequence or
// character: the device should wait at most the escape delay for more.
bool key_decoder_pending(const KeyDecoder* d);

// No byte came within the escape delay: a lone Esc becomes 27, anything
// else held back (a cut-off sequence or character) is dropped.
void key_decoder_timeout(KeyDecoder* d, KeyEvents* out);
