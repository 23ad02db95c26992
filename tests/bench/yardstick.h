// The near-limit "compact" encoder as a yardstick: the fewest bytes it
// finds for each screen after the one before. It is not ours and is not in
// the repository; the benchmarks use it where it has been built, in
// BALLOT_YARDSTICK (default: the folder `shared/yardstick` beside the
// repository), and say so where it is absent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/video.h"

struct Yardstick {
  std::string compact;  // the program, or empty where it is absent
  std::string why_absent;
};

inline Yardstick find_yardstick() {
  const char* set = std::getenv("BALLOT_YARDSTICK");
  const std::string dir = set != nullptr && *set != '\0'
                              ? std::string(set)
                              : std::string(BALLOT_SOURCE_DIR) + "/../shared/yardstick";
  Yardstick y;
  const std::string exe = dir + "/build/compact";
  if (access(exe.c_str(), X_OK) == 0)
    y.compact = exe;
  else
    y.why_absent = "the yardstick is absent: no " + exe +
                   " (run make in it, or name its folder in BALLOT_YARDSTICK)";
  return y;
}

// What compact found for each screen after the one before (the first from
// its blank screen), and the stream it would send.
struct YardstickRun {
  std::vector<long> change_bytes;
  std::vector<std::size_t> change_end;  // each change's end in `stream`
  std::string stream;
  std::string error;
};

// Screens are SCREEN_BYTES each, character then attribute. flags: compact's
// options (--bold, --plain).
inline YardstickRun run_yardstick(const Yardstick& y,
                                  const std::vector<std::vector<unsigned char>>& screens,
                                  const std::string& flags) {
  YardstickRun r;
  char tmpl[] = "/tmp/ballot-yardstick-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    r.error = "no folder for the screens";
    return r;
  }
  const std::string dir = tmpl;
  std::string cmd = y.compact + " " + flags + " -o " + dir + "/stream";
  for (std::size_t i = 0; i < screens.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05zu.bin", i);
    std::ofstream(dir + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(screens[i].data()),
               static_cast<std::streamsize>(screens[i].size()));
    cmd += " " + dir + name;
  }
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    r.error = "cannot run " + y.compact;
  } else {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      std::istringstream in(line);
      std::string kind, file;
      int n = 0;
      long page = 0, change = 0;
      std::size_t end = 0;
      if (in >> kind && kind == "screen" && in >> n >> file >> page >> change >> end) {
        r.change_bytes.push_back(change);
        r.change_end.push_back(end);
      }
    }
    const int status = pclose(p);
    if (status != 0 || r.change_bytes.size() != screens.size()) r.error = "compact failed: " + cmd;
  }
  std::ifstream s(dir + "/stream", std::ios::binary);
  r.stream.assign(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

// The bytes of stream[from, to) with each glyph sent as one byte of code
// page 437 (a board's caller) instead of UTF-8: the continuation bytes
// left out.
inline long cp437_bytes(const std::string& stream, std::size_t from, std::size_t to) {
  long n = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto b = static_cast<unsigned char>(stream[i]);
    n += !(b >= 0x80 && b < 0xC0);
  }
  return n;
}

// The bytes of stream[from, to) with every colour of every SGR sent as
// 24-bit RGB (38;2;r;g;b, 48;2;r;g;b), the way the ballot sends exact CGA
// colours: compact's choice of sequences kept, their cost in that mode.
inline long truecolor_bytes(const std::string& stream, std::size_t from, std::size_t to,
                            const unsigned long* cga_rgb, const int* pc_to_ansi) {
  int ansi_to_pc[8];
  for (int pc = 0; pc < 8; ++pc) ansi_to_pc[pc_to_ansi[pc]] = pc;
  auto rgb_len = [&](int pc) {
    char buf[64];
    const unsigned long c = cga_rgb[pc];
    return std::snprintf(buf, sizeof buf, "%lu;%lu;%lu", c >> 16, (c >> 8) & 0xFF, c & 0xFF);
  };
  long n = 0;
  for (std::size_t i = from; i < to;) {
    // ESC [ params m: each colour parameter costs its 24-bit form.
    std::size_t j = i + 2;
    if (stream[i] == '\x1b' && i + 1 < to && stream[i + 1] == '[') {
      while (j < to && ((stream[j] >= '0' && stream[j] <= '9') || stream[j] == ';')) ++j;
      if (j < to && stream[j] == 'm') {
        long len = 3;  // ESC [ ... m
        bool first = true;
        std::istringstream params(stream.substr(i + 2, j - i - 2));
        std::string p;
        while (std::getline(params, p, ';')) {
          const int v = p.empty() ? 0 : std::atoi(p.c_str());
          len += first ? 0 : 1;
          first = false;
          if (v >= 30 && v <= 37)
            len += 5 + rgb_len(ansi_to_pc[v - 30]);
          else if (v >= 90 && v <= 97)
            len += 5 + rgb_len(8 + ansi_to_pc[v - 90]);
          else if (v >= 40 && v <= 47)
            len += 5 + rgb_len(ansi_to_pc[v - 40]);
          else
            len += static_cast<long>(p.size());
        }
        n += len;
        i = j + 1;
        continue;
      }
    }
    ++n;
    ++i;
  }
  return n;
}
