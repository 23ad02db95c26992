// Keys from the terminal, decoded, queued in the order they came with the
// resizes between them.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/pc_keys.h"
#include "console/terminal.h"
#include "console/terminal_state.h"

namespace {

void queue_push(int entry) {
  const int next = (term.queue_tail + 1) % KEY_QUEUE_SIZE;
  if (next == term.queue_head) return;
  term.key_queue[term.queue_tail] = entry;
  term.queue_tail = next;
}

// The resize takes its place after every key typed before it.
void queue_resize() {
  term.resize_waiting = false;
  queue_push(QUEUED_RESIZE);
  term.typed_too_small = terminal_too_small_now();
}

void take_events(const KeyEvents* ev) {
  for (int i = 0; i < ev->count; ++i) {
    const int code = ev->code[i];
    if (code == KEY_REPLY_KEYBOARD_PROTOCOL) {
      terminal_keyboard_protocol_on();
    } else if (code == KEY_REPLY_TERMINAL_NAME || code == KEY_REPLY_DEVICE_ATTRIBUTES) {
      terminal_identity_answered(code);
    } else if (term.typed_too_small) {
      // The voter can't see the screen: typing goes nowhere, Esc quits.
      if (code == pc_key::ESC) std::exit(0);
    } else {
      queue_push(code);
    }
  }
}

}  // namespace

void input_start() {
  key_decoder_init(&term.decoder);
  term.decoder.cp437_input = term.mode.cp437;
  term.queue_head = term.queue_tail = 0;
  term.resize_waiting = false;
  terminal_read_size();
  term.typed_too_small = term.too_small;
}

void input_read() {
  unsigned char bytes[256];
  std::size_t want = sizeof bytes;
  if (term.resize_waiting && static_cast<std::size_t>(term.bytes_before_resize) < want)
    want = static_cast<std::size_t>(term.bytes_before_resize);
  const ssize_t n = term.receive(term.in_fd, bytes, want);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    // The terminal has gone away: end the run without a ballot, unless a
    // signal to stop came with it.
    if (term.pending_stop) terminal_end_by_signal(term.pending_stop);
    std::exit(EXIT_TERMINAL_LOST);
  }
  for (ssize_t i = 0; i < n; ++i) {
    KeyEvents ev{{}, 0};
    key_decoder_feed(&term.decoder, bytes[i], &ev);
    take_events(&ev);
  }
  if (term.resize_waiting && n > 0) {
    term.bytes_before_resize -= static_cast<int>(n);
    if (term.bytes_before_resize <= 0) queue_resize();
  }
}

void input_escdelay_passed() {
  KeyEvents ev{{}, 0};
  key_decoder_timeout(&term.decoder, &ev);
  take_events(&ev);
}

void input_note_resize() {
  // What the terminal holds unread now was typed before the resize.
  int unread = 0;
  if (ioctl(term.in_fd, FIONREAD, &unread) != 0) unread = 0;
  term.bytes_before_resize = unread;
  term.resize_waiting = true;
  if (unread <= 0) queue_resize();
}

bool input_next(int* key) {
  if (term.queue_head == term.queue_tail) return false;
  *key = term.key_queue[term.queue_head];
  term.queue_head = (term.queue_head + 1) % KEY_QUEUE_SIZE;
  return true;
}
