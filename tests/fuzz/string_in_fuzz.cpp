// Any key stream through the line editor, on any field that a caller may
// set up, edited again and again: each Enter (or Esc, which would end the
// process) returns the text, and the next keys edit it once more.
//
// Bytes 0-3: the field's width, column and row, and its placeholder; byte
// 4 and after it: the initial text's length and its characters. Then the
// keys: 0 and the byte after it are an extended key, any other byte a plain
// key. When the input runs out the voter presses Enter.
//
// At every key wait the screen must show what an independent account of
// the editor holds (the text, then placeholders, all in attribute 8; every
// other cell as the caller left it), with the cursor at the account's
// position and in its mode's shape. After Enter the caller's buffer, exactly
// MaxLen + 1 bytes, holds the text and its NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/device.h"
#include "console/pc_keys.h"
#include "console/video.h"
#include "editor/string_in.h"
#include "screen/q_write.h"
#include "screen/screen_type.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/editor_model.h"

namespace {

using namespace pc_key;
constexpr unsigned char FIELD_ATTR = 8;

struct Field {
  int x, y;
  std::size_t width;
  unsigned char placeholder;
};

// The fuzz input as the keyboard, and what the editor should hold.
const std::uint8_t* keys;
std::size_t keys_left;
Field field;
EditorModel model;
constexpr int SHAPE_LEFT_OR_NORMAL = -1;
int model_shape;                            // the shape the mode should show
int shape_left;                             // the cursor shape when the call began
unsigned char caller_screen[SCREEN_BYTES];  // the screen as the caller left it
unsigned char expected_screen[SCREEN_BYTES];

void check_screen() {
  std::memcpy(expected_screen, caller_screen, SCREEN_BYTES);
  for (std::size_t k = 0; k < field.width; ++k) {
    unsigned char* cell =
        expected_screen + 2 * ((field.y - 1) * SCREEN_COLS + field.x - 1 + static_cast<int>(k));
    cell[0] = k < model.text.size() ? static_cast<unsigned char>(model.text[k]) : field.placeholder;
    cell[1] = FIELD_ATTR;
  }
  fuzz_require(std::memcmp(screenaddr, expected_screen, SCREEN_BYTES) == 0,
               "the screen is not the field showing the text");
  fuzz_require(console.x == field.x + static_cast<int>(model.pos) && console.y == field.y,
               "the cursor is not at the text position");
  // A call begins in overwrite mode, under the shape the last call left
  // or the normal one: either is right until Ins is pressed.
  if (model_shape == SHAPE_LEFT_OR_NORMAL) {
    fuzz_require(console.cursor_shape == shape_left || console.cursor_shape == NORMALCURSOR,
                 "a call began under a shape neither left nor normal");
    model_shape = console.cursor_shape;
  }
  fuzz_require(console.cursor_shape == model_shape, "the cursor shape is not the mode's");
}

// Takes the next key from the input; Enter when it is used up or at an
// Esc, which would end the process.
int next_key() {
  if (keys_left == 0) return ENTER;
  const std::uint8_t b = *keys++;
  --keys_left;
  if (b == ESC) return ENTER;
  if (b != 0) return b;
  if (keys_left == 0) return ENTER;
  --keys_left;
  return extended(*keys++);
}

unsigned char printable(std::uint8_t b) { return static_cast<unsigned char>(b < 32 ? b + 32 : b); }

}  // namespace

void device_present() { check_screen(); }

int device_read_key() {
  const int key = next_key();
  if (key != ENTER) editor_model_apply(model, key, field.width);
  if (key == extended(INS)) model_shape = model.insert ? SOLIDCURSOR : NORMALCURSOR;
  return key;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  // The field and the cell behind it lie on one row.
  field.width = 1 + data[0] % (SCREEN_COLS - 1);
  field.x = 1 + data[1] % (SCREEN_COLS - static_cast<int>(field.width));
  field.y = 1 + data[2] % SCREEN_ROWS;
  // The placeholder and the initial text are printable, as the callers'
  // are: the console moves the cursor for some control codes.
  field.placeholder = printable(data[3]);
  std::size_t initial = data[4] % (field.width + 1);
  if (initial > size - 5) initial = size - 5;
  std::vector<unsigned char> buffer(field.width + 1, 0xA5);
  for (std::size_t i = 0; i < initial; ++i) buffer[i] = printable(data[5 + i]);
  buffer[initial] = '\0';
  keys = data + 5 + initial;
  keys_left = size - 5 - initial;

  // What the caller drew: every cell different, so a stray write shows.
  if (caller_screen[1] == 0) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      caller_screen[2 * i] = static_cast<unsigned char>(i * 7);
      caller_screen[2 * i + 1] = static_cast<unsigned char>(0x40 + i % 11);
    }
  }
  console = ConsoleState{1, 1, 7, NORMALCURSOR, 0};
  scr_mem_area = COLOR_SEGMENT;
  std::memcpy(screenaddr, caller_screen, SCREEN_BYTES);

  do {
    const std::string text(reinterpret_cast<const char*>(buffer.data()));
    shape_left = console.cursor_shape;
    model = EditorModel{text, text.size(), false};
    model_shape = SHAPE_LEFT_OR_NORMAL;
    std::vector<unsigned char> expected = buffer;
    gotoxy(field.x, field.y);
    const short result =
        string_in(buffer.data(), static_cast<short>(field.width), field.placeholder);
    fuzz_require(result == 1, "Enter did not give 1");
    std::memcpy(expected.data(), model.text.c_str(), model.text.size() + 1);
    fuzz_require(buffer == expected, "the buffer does not hold the text and its NUL alone");
    fuzz_require(console.attr == FIELD_ATTR, "the attribute is not the field's");
    check_screen();
  } while (keys_left > 0);
  return 0;
}
