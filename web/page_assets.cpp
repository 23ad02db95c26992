#include "web/page_assets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/render.h"
#include "web/web_settings.h"

namespace {

// The terminal's 16 colours are the CGA's, in the ANSI order xterm.js
// names them; made from the renderer's own table so both always agree.
std::string theme_script() {
  static const char* const NAMES[16] = {
      "black",      "red",           "green",       "yellow",     "blue",        "magenta",
      "cyan",       "white",         "brightBlack", "brightRed",  "brightGreen", "brightYellow",
      "brightBlue", "brightMagenta", "brightCyan",  "brightWhite"};
  std::string js = "const CGA_THEME = {\n";
  char line[80];
  for (int pc = 0; pc < 16; ++pc) {
    // The bright bit has the same place in both orders, so only the low three bits are remapped:
    // pc 9 takes the name at 8 + PC_TO_ANSI[1].
    const int ansi = (pc & 8) + PC_TO_ANSI[pc & 7];
    std::snprintf(line, sizeof line, "  %s: '#%06lx',\n", NAMES[ansi], CGA_RGB[pc]);
    js += line;
  }
  std::snprintf(line, sizeof line,
                "  background: '#%06lx',\n  foreground: '#%06lx',\n  cursor: '#%06lx',\n",
                CGA_RGB[0], CGA_RGB[7], CGA_RGB[7]);
  js += line;
  return js + "};\n";
}

// The page sends no message larger than the smallest limit a host may set.
std::string limits_script() {
  return "const MESSAGE_MAX = " + std::to_string(MIN_MESSAGE_LIMIT) + ";\n";
}

}  // namespace

const WebAsset* find_web_asset(const char* path) {
  static const std::string theme = theme_script();
  static const WebAsset THEME = {"/theme.js", "text/javascript; charset=utf-8",
                                 reinterpret_cast<const unsigned char*>(theme.data()),
                                 theme.size()};
  static const std::string limits = limits_script();
  static const WebAsset LIMITS = {"/limits.js", "text/javascript; charset=utf-8",
                                  reinterpret_cast<const unsigned char*>(limits.data()),
                                  limits.size()};
  for (const WebAsset* a : {&THEME, &LIMITS})
    if (std::strcmp(path, a->path) == 0) return a;
  for (std::size_t i = 0; i < EMBEDDED_ASSET_COUNT; ++i)
    if (std::strcmp(path, EMBEDDED_ASSETS[i].path) == 0) return &EMBEDDED_ASSETS[i];
  return nullptr;
}
