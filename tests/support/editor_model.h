// An independent account of the line editor, for checking it: the text,
// the cursor index and the mode after each key.
#pragma once

#include <cstddef>
#include <string>

#include "console/pc_keys.h"

struct EditorModel {
  std::string text;
  std::size_t pos = 0;
  bool insert = false;
};

// What a key does to the model of a field `width` cells wide. Enter and
// Esc end an edit and are the caller's to handle.
inline void editor_model_apply(EditorModel& m, int key, std::size_t width) {
  using namespace pc_key;
  switch (key) {
    case extended(HOME):
      m.pos = 0;
      break;
    case extended(END):
      m.pos = m.text.size();
      break;
    case extended(LEFT):
      if (m.pos > 0) --m.pos;
      break;
    case extended(RIGHT):
      if (m.pos < m.text.size()) ++m.pos;
      break;
    case extended(INS):
      m.insert = !m.insert;
      break;
    case extended(DEL):
      if (m.pos < m.text.size()) m.text.erase(m.pos, 1);
      break;
    case BACKSPACE:
      if (m.pos > 0) m.text.erase(--m.pos, 1);
      break;
    case CTRL_X:
      m.text.clear();
      m.pos = 0;
      break;
    default:
      if (key < 32 || key > 255 || m.pos >= width) break;
      if (m.insert && m.text.size() >= width) break;
      if (m.insert || m.pos == m.text.size()) {
        m.text.insert(m.pos, 1, static_cast<char>(key));
      } else {
        m.text[m.pos] = static_cast<char>(key);
      }
      ++m.pos;
  }
}
