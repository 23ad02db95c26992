// A page source (screen/pages/NAME.page) read into the cells it paints.
#pragma once

#include <cstddef>

#include "app/screen_page.h"
#include "art/art_file.h"
#include "console/video.h"

// Page names become array names in the program, so they stay short.
constexpr int PAGE_NAME_MAX = 31;
constexpr int NO_PROMPT = -1;

// The prompt covers these cells of its row.
constexpr int PROMPT_FIRST_COL = PROMPT_COLUMN;
constexpr int PROMPT_LAST_COL = PROMPT_COLUMN + PROMPT_LENGTH - 1;

struct PageSource {
  char name[PAGE_NAME_MAX + 1];
  int prompt_row;  // 0-based screen row, or NO_PROMPT
  // Each row paints cells 0 .. painted[row] - 1 and leaves the rest alone.
  int painted[SCREEN_ROWS];
  unsigned char ch[SCREEN_ROWS][SCREEN_COLS];
  unsigned char attr[SCREEN_ROWS][SCREEN_COLS];
  ArtInfo info;  // from the optional title, author, group and date lines
};

// "file:line:column: what is wrong", with 1-based line and column.
struct PageSourceError {
  char message[320];
};

// Reads the page source `text` (length bytes of UTF-8). `file_name` is used
// in messages and its stem must equal the page's name. On the first broken
// rule returns false with the message in *error; *page is then unspecified.
bool parse_page_source(const char* file_name, const char* text, std::size_t length,
                       PageSource* page, PageSourceError* error);
