// The one-line editor that every typed text goes through.
#pragma once

// Edits the text in `stringin` in a field of `MaxLen` cells that starts at
// the console cursor, showing `BSChar` in every cell without text. Returns
// 1 on Enter, with the whole text the field shows copied into `stringin`
// (and its NUL, nothing behind it). Esc ends the program with status 0.
//
// The caller puts the cursor on the field's first cell, keeps the field and
// the cell behind it on one row (MaxLen 1-80), passes an initial text of at
// most MaxLen characters and a buffer of at least MaxLen + 1 bytes. The
// editor leaves the attribute at 8 and the cursor shape as Ins last set it.
// The attribute of a field's cells, text and empty cells alike.
constexpr unsigned char EDITOR_FIELD_ATTR = 8;

short string_in(unsigned char* stringin, short MaxLen, unsigned char BSChar);
