// What must hold for any byte stream through the key decoder, checked as
// it goes: the randomized test and the fuzz target share it.
#pragma once

#include <cstddef>
#include <cstring>

#include "console/key_decoder.h"
#include "console/pc_keys.h"

struct KeyStreamCheck {
  KeyDecoder decoder;
  // Since the last Esc, to see which sequence gave a 27: how many bytes
  // came, and the number n that opens "ESC [ n".
  bool esc_seen;
  std::size_t since_esc;
  bool csi;
  long number;
  bool number_ended;
  bool last_was_esc;      // the last byte fed, since the last timeout
  bool esc_ended_string;  // ... and it ended a string: the start of ST, no key
  // Inside what a terminal sends that is no key: a string (OSC, DCS, APC,
  // PM, SOS) and its length so far, an X10 mouse report and its bytes
  // still to come, an SGR mouse report.
  bool in_string;
  std::size_t string_bytes;
  int report_left;
  bool sgr_report;
};

inline void key_check_forget_reports(KeyStreamCheck* c) {
  c->in_string = false;
  c->string_bytes = 0;
  c->report_left = 0;
  c->sgr_report = false;
}

inline void key_check_init(KeyStreamCheck* c) {
  key_decoder_init(&c->decoder);
  c->esc_seen = false;
  c->last_was_esc = false;
  c->esc_ended_string = false;
  key_check_forget_reports(c);
}

inline bool key_code_valid(int code) {
  return (code >= 1 && code <= 255) || (code > EXTENDED_KEY && code <= EXTENDED_KEY + 255);
}

// Follows "ESC [ n" far enough to know n.
inline void key_check_track(KeyStreamCheck* c, unsigned char byte) {
  if (byte == 0x1B) {
    c->esc_seen = true;
    c->since_esc = 0;
    c->csi = false;
    c->number = 0;
    c->number_ended = false;
  }
  if (!c->esc_seen) return;
  const std::size_t at = c->since_esc++;
  const bool digit = byte >= '0' && byte <= '9';
  if (at == 1) {
    c->csi = byte == '[';
  } else if (at >= 2 && c->csi && !c->number_ended) {
    if (!digit)
      c->number_ended = true;
    else if (c->number < 1000000)
      c->number = c->number * 10 + (byte - '0');
  }
}

// Follows strings and mouse reports, each by its own rule rather than the
// decoder's states; true when the byte belongs to one and so must give
// no key. Esc always starts afresh: it ends a string, and cuts a report.
inline bool key_check_swallowed(KeyStreamCheck* c, unsigned char byte) {
  if (byte == 0x1B) {
    c->esc_ended_string = c->in_string;
    key_check_forget_reports(c);
    return false;
  }
  if (c->in_string) {
    if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {  // BEL, CAN, SUB end it
      c->in_string = false;
      return true;
    }
    if (++c->string_bytes >= KEY_STRING_BYTES_MAX) c->in_string = false;
    return true;
  }
  if (c->report_left > 0) {
    if (byte < 0x20) {  // a control cuts it short and counts afresh
      c->report_left = 0;
      return false;
    }
    --c->report_left;
    return true;
  }
  if (c->sgr_report) {
    if (byte >= 0x20 && byte <= 0x7E) {
      c->sgr_report = byte < 0x40;  // to its final
      return true;
    }
    c->sgr_report = false;
    return false;
  }
  // The byte has been tracked: since_esc counts it.
  if (!c->esc_seen) return false;
  const std::size_t at = c->since_esc - 1;
  if (at == 1 && (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X')) {
    c->in_string = true;
    c->string_bytes = 0;
    return true;
  }
  if (at == 2 && c->csi && byte == 'M') {
    c->report_left = 3;
    return true;
  }
  if (at == 2 && c->csi && byte == '<') {
    c->sgr_report = true;
    return true;
  }
  return false;
}

// A 27 from a byte is the keyboard protocol's Esc (or Ctrl-[), so it ends
// "CSI 27 ..." or "CSI 91 ..." in u or ~; anything else is a guess.
inline bool protocol_escape(const KeyStreamCheck* c, unsigned char final) {
  return (final == 'u' || final == '~') && c->csi && c->number_ended &&
         (c->number == 27 || c->number == 91);
}

// Feeds one byte; returns the rule it broke, or nullptr.
inline const char* key_check_feed(KeyStreamCheck* c, unsigned char byte) {
  const bool idle = !key_decoder_pending(&c->decoder);
  const bool in_sequence = !idle && c->decoder.seq[0] == 0x1B;
  key_check_track(c, byte);
  const bool swallowed = key_check_swallowed(c, byte);
  c->last_was_esc = byte == 0x1B;

  KeyEvents out{};
  key_decoder_feed(&c->decoder, byte, &out);
  if (c->decoder.len > sizeof c->decoder.seq) return "held more than the buffer";
  if (out.count > 1) return "one byte gave more than one key";
  for (int i = 0; i < out.count; ++i) {
    const int code = out.code[i];
    if (code == KEY_REPLY_KEYBOARD_PROTOCOL) {
      if (byte != 'u') return "a protocol reply not ended by u";
      continue;
    }
    if (code == KEY_REPLY_DEVICE_ATTRIBUTES) {
      if (byte != 'c') return "a device attributes reply not ended by c";
      continue;
    }
    if (code == KEY_REPLY_TERMINAL_NAME) {
      if (byte != '\\' && byte != 0x07) return "a terminal name not at the end of its string";
      if (std::memchr(c->decoder.terminal_name, '\0', KEY_TERMINAL_NAME_MAX) == nullptr)
        return "a terminal name not ended within its room";
      continue;
    }
    if (!key_code_valid(code)) return "a code outside 1-255 and 0,1-255";
    if (code == 27 && !protocol_escape(c, byte)) return "27 from a byte that is not a protocol Esc";
  }
  int keys = 0;
  for (int i = 0; i < out.count; ++i) keys += key_code_valid(out.code[i]);
  if (swallowed && keys != 0) return "a byte of a terminal string or mouse report gave a key";
  if (idle && byte != 0x1B && byte >= 0x01 && byte <= 0x7E &&
      (out.count != 1 || out.code[0] != byte))
    return "a plain byte with nothing held was not delivered as itself";
  if (in_sequence && byte >= 0x20 && byte <= 0x3F && byte != '$' && out.count != 0)
    return "a parameter byte inside a sequence gave a key";
  return nullptr;
}

inline const char* key_check_timeout(KeyStreamCheck* c) {
  KeyEvents out{};
  key_decoder_timeout(&c->decoder, &out);
  const bool gave_escape = out.count == 1 && out.code[0] == 27;
  const bool lone_escape = c->last_was_esc && !c->esc_ended_string;
  const bool string_end = c->last_was_esc && c->esc_ended_string;
  c->last_was_esc = false;
  c->esc_seen = false;
  key_check_forget_reports(c);
  if (key_decoder_pending(&c->decoder)) return "still holding bytes after the timeout";
  if (lone_escape && !gave_escape) return "a lone Esc did not give 27 on the timeout";
  if (string_end && out.count != 0) return "the Esc that ended a string gave a key";
  if (!lone_escape && out.count != 0) return "the timeout gave a key without a lone Esc";
  return nullptr;
}
