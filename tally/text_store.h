// Many short texts kept until the end of a run, in blocks that never move,
// so each costs its bytes and a NUL, with no copying as the store grows.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class TextStore {
 public:
  // A NUL-ended copy of s that stays where it is as long as the store.
  const char* add(std::string_view s) {
    const std::size_t need = s.size() + 1;
    if (blocks_.empty() || used_ + need > BLOCK) {
      blocks_.push_back(std::make_unique<char[]>(need > BLOCK ? need : BLOCK));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    used_ += need;
    return at;
  }

 private:
  static constexpr std::size_t BLOCK = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
};
