/*
 * Takes one voter through the whole ballot: the disclaimer, then five sections, each an intro page
 * followed by a form on which GetVotes runs once per column. The ten vote structures live on
 * Vote's stack and go to SaveVotes together, after the last section.
 */
#include <cstddef>
#include <cstring>

#include "app/get_votes.h"
#include "app/screen_page.h"
#include "app/stages.h"
#include "ballot/save_votes.h"
#include "console/conio.h"
#include "screen/color_prn.h"
#include "screen/images.h"

namespace {

struct Section {
  const unsigned char* intro;
  std::size_t intro_length;
  const unsigned char* form;
  std::size_t form_length;
};

constexpr Section SECTIONS[] = {
    {_1A, sizeof _1A, _1B, sizeof _1B}, {_2A, sizeof _2A, _2B, sizeof _2B},
    {_3A, sizeof _3A, _3B, sizeof _3B}, {_4A, sizeof _4A, _4B, sizeof _4B},
    {_5A, sizeof _5A, _5B, sizeof _5B},
};

constexpr int SECTION_PROMPT_ROW = 24;

}  // namespace

void Vote() {
  VoteStruct vga, rip, lit, asc, jerk, stud, ansi1, ansi2, alltime, bots;
  // Row s belongs to SECTIONS[s], so both tables must keep the same order: s = 2 shows _3A and
  // _3B, then fills jerk and stud.
  VoteStruct* const columns[][2] = {
      {&vga, &rip}, {&lit, &asc}, {&jerk, &stud}, {&ansi1, &ansi2}, {&alltime, &bots},
  };
  for (auto& section : columns) {
    std::memset(section[0], 0, sizeof(VoteStruct));
    std::memset(section[1], 0, sizeof(VoteStruct));
  }

  screen_page(DISCLAIMER, 24);
  _setcursortype(NORMALCURSOR);
  for (int s = 0; s < 5; ++s) {
    screen_page(SECTIONS[s].intro, SECTIONS[s].intro_length, SECTION_PROMPT_ROW);
    paint_screen(SECTIONS[s].form, SECTIONS[s].form_length);
    GetVotes(columns[s][0], 1);
    GetVotes(columns[s][1], 2);
  }
  SaveVotes(&vga, &rip, &lit, &asc, &jerk, &stud, &ansi1, &ansi2, &alltime, &bots);
  color_prn("|15D|09one.");
  dos::printf("\n");
}
