// The files of the voting page, embedded in the bridge at build time, so
// it serves them from memory and nothing is fetched at run time.
#pragma once

#include <cstddef>

struct WebAsset {
  const char* path;  // as requested, e.g. "/" or "/xterm.js"
  const char* type;  // Content-Type
  const unsigned char* data;
  std::size_t size;
};

// The page's file at that path, or null.
const WebAsset* find_web_asset(const char* path);

// Made by web/embed_assets from web/page/ and the vendored scripts.
extern const WebAsset EMBEDDED_ASSETS[];
extern const std::size_t EMBEDDED_ASSET_COUNT;
