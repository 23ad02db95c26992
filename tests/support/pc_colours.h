// The sixteen PC text colours as a terminal must show them, written out
// here rather than taken from the renderer, so that a wrong entry in the
// renderer's own tables shows up as a wrong colour on the terminal.
#pragma once

#include "console/render.h"
#include "tests/support/vterm_screen.h"

struct PcColour {
  const char* name;
  int ansi;           // the 16-colour palette index: ANSI order, 8-15 bright
  unsigned long rgb;  // the CGA's value
};

inline constexpr PcColour PC_COLOURS[16] = {
    {"black", 0, 0x000000},        {"blue", 4, 0x0000AA},
    {"green", 2, 0x00AA00},        {"cyan", 6, 0x00AAAA},
    {"red", 1, 0xAA0000},          {"magenta", 5, 0xAA00AA},
    {"brown", 3, 0xAA5500},        {"light grey", 7, 0xAAAAAA},
    {"dark grey", 8, 0x555555},    {"light blue", 12, 0x5555FF},
    {"light green", 10, 0x55FF55}, {"light cyan", 14, 0x55FFFF},
    {"light red", 9, 0xFF5555},    {"light magenta", 13, 0xFF55FF},
    {"yellow", 11, 0xFFFF55},      {"white", 15, 0xFFFFFF},
};

// Whether a terminal colour shows PC colour pc (0-15) in the renderer's
// mode. bold is the cell's bold: where bright colours are bold plus the
// dark colour, it is what makes a bright one.
inline bool shows_pc_colour(const VtColor& c, int pc, const RenderMode& mode, bool bold = false) {
  const PcColour& want = PC_COLOURS[pc];
  if (mode.truecolor) {
    return c.is_rgb && c.r == ((want.rgb >> 16) & 0xFF) && c.g == ((want.rgb >> 8) & 0xFF) &&
           c.b == (want.rgb & 0xFF);
  }
  if (c.is_rgb || c.is_default) return false;
  if (mode.bold_is_bright && pc >= 8) return bold && c.index == want.ansi - 8;
  return c.index == want.ansi;
}

// The mode the end-to-end runs see: a 16-colour xterm.
inline constexpr RenderMode XTERM_16 = {};
