// Where a ballot form's fields stand: the cells the line editor writes, so
// the form pages must draw them as empty fields and nothing else.
#pragma once

// Every form page, in the order of the sections.
constexpr const char* FORM_PAGES[] = {"_1B", "_2B", "_3B", "_4B", "_5B"};

constexpr int FORM_FIELDS = 5;       // to a column, top to bottom
constexpr int FORM_FIRST_ROW = 7;    // console rows and columns, 1-based
constexpr int FORM_LEFT_COLUMN = 7;  // the first cell of a left field
constexpr int FORM_RIGHT_COLUMN = 47;
constexpr short FORM_FIELD_LENGTH = 31;
constexpr unsigned char FORM_EMPTY_CELL = 0xFA;  // what an empty field cell shows
